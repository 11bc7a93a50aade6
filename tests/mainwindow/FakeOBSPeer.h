#pragma once
// tests/common/fake_obs.py, for the tests of the window and the program: started once,
// listing the text sources given, its recording switched from standard input, and what it
// received read back as requests.
#include <QProcess>
#include <QStringList>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/Json.h"

class FakeOBSPeer {
public:
    // Starts the peer with these arguments (text source names, "--newer") and waits for its
    // port; Port() is 0 when it did not start.
    explicit FakeOBSPeer(const QStringList& arguments);
    ~FakeOBSPeer();

    int Port() const { return port_; }
    // The address of the peer; the path picks the OBS version it plays.
    std::string Url(const std::string& path = "/newer") const;
    // "record on" or "record off" for every open connection.
    void Say(const std::string& line);
    // Where the next request will start: a mark for Requests().
    std::size_t Mark() const;
    // The "d" object of every request received since the mark, in order.
    std::vector<platform::Json> Requests(std::size_t from = 0) const;
    const std::string& Output() const { return output_; }

private:
    QProcess process_;
    std::string output_;
    int port_ = 0;
};

// A request's type, with its chapter name for a chapter: "CreateRecordChapter Scene: Act 2".
std::string Describe(const platform::Json& request);
