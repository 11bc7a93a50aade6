#include "CrashReportServer.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cstdlib>
#include <stdexcept>

#include "tests/common/TestSupport.h"

CrashReportServer::CrashReportServer() {
    // However long a busy machine takes to start Python: only the server's exit ends the wait.
    port_ = testsupport::StartPortPeer(process_, "tests/app/crash_report_server.py", pending_);
    if (port_ <= 0)
        throw std::runtime_error("the report server gave no port: " +
                                 testsupport::HowItEnded(process_));
    pending_.erase(0, pending_.find('\n') + 1);
}

CrashReportServer::~CrashReportServer() { Stop(); }

void CrashReportServer::Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
}

std::string CrashReportServer::Dsn(const std::string& project) const {
    return "http://publickey@127.0.0.1:" + std::to_string(port_) + "/" + project;
}

void CrashReportServer::Answer(int status, const platform::Json& headers) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1/control").arg(port_)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    platform::Json answer{{"status", status}, {"headers", headers}};
    QNetworkReply* reply = network.post(request, QByteArray::fromStdString(answer.dump()));
    // A reply always finishes, with an answer or an error.
    testsupport::WaitFor([&] { return reply->isFinished(); }, testsupport::kSlowFactMs,
                         "the crash report server's answer to its control request",
                         [&] { return "no reply yet"; });
    const bool answered = reply->error() == QNetworkReply::NoError;
    const std::string why = reply->errorString().toStdString();
    reply->deleteLater();
    if (!answered) throw std::runtime_error("the report server took no answer: " + why);
}

const std::vector<platform::Json>& CrashReportServer::Requests() {
    std::size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
        auto record = platform::Json::parse(pending_.substr(0, end));
        pending_.erase(0, end + 1);
        record["body"] =
            QByteArray::fromBase64(QByteArray::fromStdString(record["body"].get<std::string>()))
                .toStdString();
        requests_.push_back(std::move(record));
    }
    return requests_;
}

bool CrashReportServer::WaitForRequests(std::size_t count, int timeoutMs) {
    return testsupport::WaitFor([&] { return Requests().size() >= count; }, timeoutMs);
}
