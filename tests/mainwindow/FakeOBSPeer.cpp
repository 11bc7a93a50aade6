#include "tests/mainwindow/FakeOBSPeer.h"

#include <QFile>

#include "tests/common/TestSupport.h"

FakeOBSPeer::FakeOBSPeer(const QStringList& arguments) {
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const QString root = qEnvironmentVariable("ZEVRIN_SOURCE_DIR", ZEVRIN_TEST_SOURCE_DIR);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput,
                     [this] { output_ += process_.readAllStandardOutput().toStdString(); });
    process_.start(python, QStringList{root + "/tests/common/fake_obs.py"} + arguments);
    testsupport::WaitFor([this] {
        return output_.find('\n') != std::string::npos || process_.state() == QProcess::NotRunning;
    });
    if (output_.rfind("PORT ", 0) == 0) port_ = std::stoi(output_.substr(5));
}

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
