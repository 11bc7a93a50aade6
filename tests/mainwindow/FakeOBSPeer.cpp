/*
 * Drives a fake OBS process and filters the requests out of the text it prints. Say writes to its
 * input; a caller takes Mark before an action and passes it to Requests afterwards to see only
 * what came since.
 */
#include "tests/mainwindow/FakeOBSPeer.h"

#include "tests/common/TestSupport.h"

FakeOBSPeer::FakeOBSPeer(const QStringList& arguments) {
    port_ = testsupport::StartPortPeer(process_, "tests/common/fake_obs.py", output_, arguments);
}

// Waits up to five seconds after the kill, so that the process can end before its QProcess is
// destroyed.
FakeOBSPeer::~FakeOBSPeer() {
    process_.kill();
    process_.waitForFinished(5000);
}

std::string FakeOBSPeer::Url(const std::string& path) const {
    return "ws://127.0.0.1:" + std::to_string(port_) + path;
}

void FakeOBSPeer::Say(const std::string& line) {
    process_.write((line + "\n").c_str());
    process_.waitForBytesWritten(5000);
}

// Gives the start of an unfinished last line, or 0 without a newline, so that a line still
// arriving is later read whole.
std::size_t FakeOBSPeer::Mark() const {
    const std::size_t end = output_.rfind('\n');
    return end == std::string::npos ? 0 : end + 1;
}

std::vector<platform::Json> FakeOBSPeer::Requests(std::size_t from) const {
    std::vector<platform::Json> requests;
    for (std::size_t at = from; at < output_.size();) {
        const std::size_t end = output_.find('\n', at);
        if (end == std::string::npos) break;
        const std::string line = output_.substr(at, end - at);
        at = end + 1;
        // "RECV <path> <message>"
        if (line.rfind("RECV ", 0) != 0) continue;
        const std::size_t json = line.find(' ', 5);
        if (json == std::string::npos) continue;
        // Parses without throwing; text that is not JSON gives no object and is skipped.
        const auto message = platform::Json::parse(line.substr(json + 1), nullptr, false);
        if (message.is_object() && message.value("op", 0) == 6 && message.contains("d"))
            requests.push_back(message["d"]);
    }
    return requests;
}

std::string Describe(const platform::Json& request) {
    std::string text = request.value("requestType", std::string());
    if (text == "CreateRecordChapter")
        text += " " + request["requestData"].value("chapterName", std::string());
    return text;
}
