#include "CrashReportServer.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cstdlib>
#include <stdexcept>

#include "tests/common/TestSupport.h"

CrashReportServer::CrashReportServer() {
    std::string script =
        std::string(std::getenv("ZEVRIN_SOURCE_DIR")) + "/tests/app/crash_report_server.py";
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start("python3", {QString::fromStdString(script)});
    if (!process_.waitForStarted(10000)) throw std::runtime_error("no python3");
    testsupport::WaitFor([&] { return process_.canReadLine(); }, 20000);
    port_ = std::atoi(process_.readLine().constData());
    if (port_ <= 0) throw std::runtime_error("the report server gave no port");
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
    testsupport::WaitFor([&] { return reply->isFinished(); }, 10000);
    reply->deleteLater();
}

const std::vector<platform::Json>& CrashReportServer::Requests() {
    pending_ += process_.readAllStandardOutput().toStdString();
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
