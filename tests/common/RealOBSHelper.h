#pragma once
// A real OBS 29 on its own Xvfb, set up and driven by tests/obs/real_obs.py: it bounds its own
// waits on OBS and answers "FAILED ..." past them; a helper that ended answers "EXITED ...".
#include <QProcess>
#include <string>

#include "tests/common/TestSupport.h"

namespace testsupport {

class RealOBSHelper {
public:
    RealOBSHelper() {
        StartPythonPeer(process_, "tests/obs/real_obs.py", output_);
        ready_ = Next();
    }
    ~RealOBSHelper() {
        process_.write("quit\n");
        process_.closeWriteChannel();
        if (!process_.waitForFinished(60000)) process_.kill();
    }
    RealOBSHelper(const RealOBSHelper&) = delete;
    RealOBSHelper& operator=(const RealOBSHelper&) = delete;

    // The helper's first line: where OBS listens, or why it does not.
    const std::string& Ready() const { return ready_; }
    std::string Ask(const std::string& command) {
        process_.write((command + "\n").c_str());
        return Next();
    }

private:
    std::string Next() {
        return TakeLine(process_, output_).value_or("EXITED " + HowItEnded(process_));
    }

    QProcess process_;
    std::string output_;
    std::string ready_;
};

}  // namespace testsupport
