/*
 * Queues text updates so that a source has one request under way at a time and later texts replace
 * unsent ones. An update goes from Want through TakeNext to Sent, and Answered frees its source
 * and queues the text kept meanwhile.
 */
#include "obs/OBSTextUpdates.h"

#include <algorithm>

void OBSTextUpdates::Want(const std::string& key, std::string text) {
    if (inFlight_.count(key)) {
        afterAnswer_[key] = std::move(text);
        return;
    }
    for (auto& waiting : waiting_) {
        if (waiting.first == key) {
            // Replaced in place: the source keeps its turn in the queue.
            waiting.second = std::move(text);
            return;
        }
    }
    waiting_.emplace_back(key, std::move(text));
}

// Needs HasWaiting() to be true. Until Sent is called, the source counts as neither waiting nor in
// flight.
std::pair<std::string, std::string> OBSTextUpdates::TakeNext() {
    auto next = std::move(waiting_.front());
    waiting_.pop_front();
    return next;
}

void OBSTextUpdates::Sent(const std::string& key, const std::string& requestId) {
    inFlight_[key] = requestId;
    sourceOfRequest_[requestId] = key;
}

void OBSTextUpdates::NotSent(const std::string& key, const std::string& requestId) {
    inFlight_.erase(key);
    sourceOfRequest_.erase(requestId);
}

void OBSTextUpdates::Answered(const std::string& requestId) {
    auto answered = sourceOfRequest_.find(requestId);
    if (answered == sourceOfRequest_.end()) return;
    // Moved out first, as the erase destroys the stored key.
    const std::string key = std::move(answered->second);
    sourceOfRequest_.erase(answered);
    inFlight_.erase(key);
    auto next = afterAnswer_.find(key);
    if (next == afterAnswer_.end()) return;
    waiting_.emplace_back(key, std::move(next->second));
    afterAnswer_.erase(next);
}

// Requests in flight stay noted, so their answers are still recognised.
void OBSTextUpdates::DropSources(const std::function<bool(const std::string& key)>& gone) {
    std::erase_if(waiting_, [&](const auto& waiting) { return gone(waiting.first); });
    std::erase_if(afterAnswer_, [&](const auto& waiting) { return gone(waiting.first); });
}

void OBSTextUpdates::Clear() {
    waiting_.clear();
    inFlight_.clear();
    sourceOfRequest_.clear();
    afterAnswer_.clear();
}
