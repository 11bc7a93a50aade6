#pragma once
// Bounds how many reports a run sends: outside input can raise the same exception many times a
// second, and each report costs a file and a request. A site is the exception's type plus its
// message with every run of digits folded to "#".
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

class CrashReportLimiter {
public:
    static constexpr int kPerSite = 3;
    static constexpr std::int64_t kSiteWindowNs = 10LL * 60 * 1'000'000'000;
    static constexpr int kPerRun = 30;
    static constexpr std::int64_t kRunWindowNs = 3600LL * 1'000'000'000;
    static constexpr std::size_t kMaxSites = 1000;

    static std::string Site(const std::string& type, const std::string& message);

    // True when a report from this site may go now; counts it when it may.
    bool Allow(const std::string& site, std::int64_t nowUtcNs);
    // Reports refused so far, and whether this refusal was the site's first (to say it once).
    std::uint64_t Dropped() const { return dropped_; }
    bool LastRefusalWasSitesFirst() const { return lastRefusalFirst_; }

private:
    struct SiteState {
        std::deque<std::int64_t> times;
        bool warned = false;
    };
    static void Expire(std::deque<std::int64_t>& times, std::int64_t now, std::int64_t window);

    std::unordered_map<std::string, SiteState> sites_;
    std::deque<std::int64_t> runTimes_;
    std::uint64_t dropped_ = 0;
    bool lastRefusalFirst_ = false;
};
