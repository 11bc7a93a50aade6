/*
 * Decides whether a report may go by counting the recent ones of its site and of the whole run.
 * Site makes the key that Allow expects; Allow drops expired times, makes room when the site table
 * is full, and records the time only when it agrees. LastRefusalWasSitesFirst has a meaning only
 * right after Allow has returned false.
 */
#include "app/CrashReportLimiter.h"

#include <iterator>

std::string CrashReportLimiter::Site(const std::string& type, const std::string& message) {
    std::string site = type + "\n";
    bool inDigits = false;
    for (char c : message) {
        bool digit = c >= '0' && c <= '9';
        // "row 12 of 345" becomes "row # of #", whatever the numbers.
        if (digit && !inDigits) site += '#';
        if (!digit) site += c;
        inDigits = digit;
    }
    return site;
}

void CrashReportLimiter::Expire(std::deque<std::int64_t>& times, std::int64_t now,
                                std::int64_t window) {
    while (!times.empty() && now - times.front() >= window) times.pop_front();
}

bool CrashReportLimiter::Allow(const std::string& site, std::int64_t nowUtcNs) {
    Expire(runTimes_, nowUtcNs, kRunWindowNs);
    auto found = sites_.find(site);
    if (found == sites_.end() && sites_.size() >= kMaxSites) {
        // Forget the sites that have been quiet for a whole window before refusing a new one.
        for (auto it = sites_.begin(); it != sites_.end();) {
            Expire(it->second.times, nowUtcNs, kSiteWindowNs);
            it = it->second.times.empty() ? sites_.erase(it) : std::next(it);
        }
        if (sites_.size() >= kMaxSites) {
            ++dropped_;
            lastRefusalFirst_ = false;
            return false;
        }
    }
    SiteState& state = sites_[site];
    Expire(state.times, nowUtcNs, kSiteWindowNs);
    // Reports at minutes 0, 1 and 2 go and one at minute 3 is refused; at minute 10 the first has
    // expired, so one more may go.
    if (static_cast<int>(state.times.size()) >= kPerSite ||
        static_cast<int>(runTimes_.size()) >= kPerRun) {
        ++dropped_;
        lastRefusalFirst_ = !state.warned;
        state.warned = true;
        return false;
    }
    state.times.push_back(nowUtcNs);
    runTimes_.push_back(nowUtcNs);
    return true;
}
