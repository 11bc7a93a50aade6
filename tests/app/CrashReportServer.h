#pragma once
// The Python stand-in for the crash-report service, started once per fixture.
#include <QProcess>
#include <string>
#include <vector>

#include "platform/Json.h"

class CrashReportServer {
public:
    CrashReportServer();
    ~CrashReportServer();

    int Port() const { return port_; }
    std::string Dsn(const std::string& project = "42") const;
    // Queues the answer to the next report request.
    void Answer(int status, const platform::Json& headers = platform::Json::object());
    // Every request received so far: {"path", "headers", "body"} with the body decoded.
    const std::vector<platform::Json>& Requests();
    bool WaitForRequests(std::size_t count, int timeoutMs = 30000);
    void Stop();

private:
    QProcess process_;
    int port_ = 0;
    std::string pending_;
    std::vector<platform::Json> requests_;
};
