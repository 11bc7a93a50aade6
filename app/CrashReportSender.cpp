/*
 * Works through a queue of envelopes with one request in flight at a time. Enqueue and the end of
 * each request both call SendNext, which posts the front envelope, does nothing while a request is
 * running, or sets the retry timer when a rate limit still holds. Finished reads the status,
 * settles what becomes of the report and calls SendNext again, so the queue drives itself.
 * inFlight_ and current_ belong together: both are set when a request starts and both are cleared
 * before the next one.
 */
#include "app/CrashReportSender.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "app/CrashReportStore.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/Text.h"

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// A service asking for more than a day is treated as a day; the store keeps the report anyway.
constexpr std::int64_t kMaxRetryAfterSeconds = 24 * 3600;

// Accepts whole seconds only: "90000" is cut to 86400, while an empty text, "-1", "1.5" or a
// number too large for 64 bits gives nothing.
std::optional<std::int64_t> WholeSeconds(std::string_view text) {
    text = platform::TrimBlanks(text);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return std::min(value, kMaxRetryAfterSeconds);
}

void PrintLine(const std::string& line) {
    std::fprintf(stderr, "Crash reports: %s\n", line.c_str());
}

}  // namespace

std::int64_t CrashReportRetryAfterSeconds(const std::string& rateLimits,
                                          const std::string& retryAfter, std::int64_t nowUtcNs) {
    // "60:error;transaction:key, 2700:default:organization": seconds, categories, scope.
    std::optional<std::int64_t> fromLimits;
    std::string_view limits = rateLimits;
    while (!limits.empty()) {
        auto comma = limits.find(',');
        std::string_view limit = limits.substr(0, comma);
        limits = comma == std::string_view::npos ? std::string_view() : limits.substr(comma + 1);
        auto colon = limit.find(':');
        auto seconds = WholeSeconds(limit.substr(0, colon));
        // An entry that does not start with a number is passed over; the others still count.
        if (!seconds) continue;
        std::string_view categories =
            colon == std::string_view::npos ? std::string_view() : limit.substr(colon + 1);
        categories = categories.substr(0, categories.find(':'));
        // A limit that names no category covers them all, errors included.
        bool applies = platform::TrimBlanks(categories).empty();
        while (!categories.empty() && !applies) {
            auto semicolon = categories.find(';');
            auto category = platform::TrimBlanks(categories.substr(0, semicolon));
            applies = category == "error" || category == "default";
            categories = semicolon == std::string_view::npos ? std::string_view()
                                                             : categories.substr(semicolon + 1);
        }
        // The longest limit that applies wins: in the example above both do, with 60 and 2700, so
        // the wait is 2700 seconds.
        if (applies) fromLimits = std::max(fromLimits.value_or(0), *seconds);
    }
    // A limit of 0 seconds is an answer too. Limits that concern only other categories leave this
    // unset, and Retry-After is tried next.
    if (fromLimits) return *fromLimits;

    if (auto seconds = WholeSeconds(retryAfter)) return *seconds;
    // HTTP dates end in "GMT", which the RFC 2822 reader wants as an offset.
    QString dateText = QString::fromStdString(retryAfter).trimmed();
    if (dateText.endsWith(QLatin1String(" GMT"))) {
        dateText.chop(4);
        dateText += QLatin1String(" +0000");
    }
    QDateTime date = QDateTime::fromString(dateText, Qt::RFC2822Date);
    if (date.isValid()) {
        // A date already past gives a negative wait, which becomes 0.
        std::int64_t wait = date.toSecsSinceEpoch() - nowUtcNs / kNsPerSecond;
        return std::clamp<std::int64_t>(wait, 0, kMaxRetryAfterSeconds);
    }
    return CrashReportSender::kDefaultRetryAfterSeconds;
}

// The network manager is a child of this object and goes with it. The store is only borrowed: it
// may be null, but otherwise has to stay valid for as long as requests can finish.
CrashReportSender::CrashReportSender(CrashReportDsn dsn, CrashReportStore* store)
    : Log(PrintLine),
      dsn_(std::move(dsn)),
      store_(store),
      network_(new QNetworkAccessManager(this)) {
    retryTimer_.SetRunMode(platform::Timer::Mode::Off);
    retryTimer_.Action.Set([this] { SendNext(); });
}

CrashReportSender::~CrashReportSender() {
    // abort() makes the reply emit finished. Without the disconnect first, Finished would run on
    // an object being destroyed and could post the next envelope.
    if (inFlight_) {
        inFlight_->disconnect(this);
        inFlight_->abort();
    }
}

void CrashReportSender::Enqueue(std::string envelope,
                                std::optional<std::filesystem::path> storedFile) {
    queue_.push_back({std::move(envelope), std::move(storedFile)});
    SendNext();
}

void CrashReportSender::SendNext() {
    if (inFlight_ || queue_.empty()) return;
    std::int64_t now = platform::Clock::NowUtcNanoseconds();
    if (now < notBeforeUtcNs_) {
        // Rounds up to whole milliseconds, so that 1 ns left waits 1 ms and the timer does not
        // fire just before the limit ends. Should it fire early all the same, SendNext sets it
        // again.
        std::int64_t waitMs = (notBeforeUtcNs_ - now + 999'999) / 1'000'000;
        retryTimer_.SetPeriod(static_cast<int>(std::min<std::int64_t>(waitMs, 24LL * 3600 * 1000)));
        retryTimer_.SetRunMode(platform::Timer::Mode::Single);
        return;
    }
    // Held here until the answer comes, because a rate-limited report goes back into the queue.
    current_ = std::move(queue_.front());
    queue_.pop_front();

    QNetworkRequest request(QUrl(QString::fromStdString(dsn_.EnvelopeUrl())));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-sentry-envelope"));
    request.setRawHeader("X-Sentry-Auth",
                         QByteArray::fromStdString("Sentry sentry_version=7, sentry_key=" +
                                                   dsn_.Key + ", sentry_client=zevrin/1.0.0"));
    // A server that stays silent would otherwise leave inFlight_ set and hold up everything queued
    // behind this request.
    request.setTransferTimeout(kTransferTimeoutMs);
    inFlight_ = network_->post(request, QByteArray::fromStdString(current_->envelope));
    connect(inFlight_, &QNetworkReply::finished, this, platform::Guarded([this] { Finished(); }));
}

void CrashReportSender::Finished() {
    QNetworkReply* reply = inFlight_;
    inFlight_ = nullptr;
    if (!reply) return;
    // Deleted later, not now, because this runs inside the reply's own finished signal.
    reply->deleteLater();
    Pending item = std::move(*current_);
    current_.reset();

    // Without an HTTP answer the attribute is empty and reads as 0, which leads to the last
    // branch.
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300) {
        if (item.storedFile && store_) store_->Remove(*item.storedFile);
    } else if (status == 429) {
        HoldBack(*reply);
        // Back to the front, so the order is kept. HoldBack has moved the earliest sending time,
        // so the SendNext below normally waits instead of posting it again at once.
        queue_.push_front(std::move(item));
    } else if (status >= 400 && status < 500) {
        // The service will never take this one.
        if (item.storedFile && store_) store_->Remove(*item.storedFile);
        Log("the service refused a report (HTTP " + std::to_string(status) + ")");
    } else {
        // Server error, network error or time-out: a stored report waits for the next start.
        Log("a report could not be sent (" + reply->errorString().toStdString() + ")");
    }
    SendNext();
}

void CrashReportSender::HoldBack(QNetworkReply& reply) {
    std::int64_t now = platform::Clock::NowUtcNanoseconds();
    std::int64_t seconds =
        CrashReportRetryAfterSeconds(reply.rawHeader("X-Sentry-Rate-Limits").toStdString(),
                                     reply.rawHeader("Retry-After").toStdString(), now);
    notBeforeUtcNs_ = now + seconds * kNsPerSecond;
}
