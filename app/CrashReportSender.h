#pragma once
// Posts envelopes to the crash-report service, one request at a time. What the service answers
// decides what happens to a stored report: accepted reports leave the store, rate-limited ones
// wait for their time, refused ones are dropped, and anything else stays for the next start.
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/CrashReportDsn.h"
#include "platform/Timer.h"

class QNetworkAccessManager;
class CrashReportStore;

class CrashReportSender : public QObject {
public:
    static constexpr int kTransferTimeoutMs = 10'000;
    static constexpr std::int64_t kDefaultRetryAfterSeconds = 60;

    CrashReportSender(CrashReportDsn dsn, CrashReportStore* store);
    ~CrashReportSender() override;

    // Queues one envelope; `storedFile` is its copy in the store, when it has one.
    void Enqueue(std::string envelope, std::optional<std::filesystem::path> storedFile);
    bool Idle() const { return !inFlight_ && queue_.empty(); }
    // Nothing is sent before this instant (UTC ns on platform::Clock) after a 429.
    std::int64_t NotBeforeUtcNs() const { return notBeforeUtcNs_; }
    // Fires when a rate limit ends; tests run its action after moving the clock.
    platform::Timer& RetryTimer() { return retryTimer_; }

    // Where the sender's own problems go; standard error by default. Never the exception report.
    std::function<void(const std::string&)> Log;

private:
    struct Pending {
        std::string envelope;
        std::optional<std::filesystem::path> storedFile;
    };
    void SendNext();
    void Finished();
    void HoldBack(QNetworkReply& reply);

    CrashReportDsn dsn_;
    CrashReportStore* store_;
    QNetworkAccessManager* network_;
    QPointer<QNetworkReply> inFlight_;
    std::optional<Pending> current_;
    std::deque<Pending> queue_;
    std::int64_t notBeforeUtcNs_ = 0;
    platform::Timer retryTimer_;
};

// The seconds a rate-limited answer asks to wait for error reports: X-Sentry-Rate-Limits first,
// then Retry-After (seconds or an HTTP date), else 60.
std::int64_t CrashReportRetryAfterSeconds(const std::string& rateLimits,
                                          const std::string& retryAfter, std::int64_t nowUtcNs);
