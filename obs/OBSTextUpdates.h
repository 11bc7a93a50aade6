#pragma once
// The text updates of one connection's text sources, by source key. OBS may carry out two
// requests for one source in either order and leave the older text showing, so at most one update
// per source is sent and not answered; the text wanted meanwhile waits for the answer, and at most
// one update per source waits to be sent.
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

class OBSTextUpdates {
public:
    // The source is to show `text`: queued, in place of a waiting one, or kept for after the
    // answer to the one sent.
    void Want(const std::string& key, std::string text);
    bool HasWaiting() const { return !waiting_.empty(); }
    // The oldest waiting update (key, text), taken from the queue.
    std::pair<std::string, std::string> TakeNext();
    // The update of the source went as requestId; noted before the write, which may fail.
    void Sent(const std::string& key, const std::string& requestId);
    // The write of requestId failed: the source is free again.
    void NotSent(const std::string& key, const std::string& requestId);
    bool IsUpdate(const std::string& requestId) const {
        return sourceOfRequest_.count(requestId) != 0;
    }
    // OBS answered requestId, failed or not: its source is free, and the text wanted meanwhile
    // waits to be sent.
    void Answered(const std::string& requestId);
    // Drops what waits for the sources `gone` names.
    void DropSources(const std::function<bool(const std::string& key)>& gone);
    void Clear();

    // Not sent yet: waiting to be handed over, or for OBS to answer the source's last update.
    std::size_t Waiting() const { return waiting_.size() + afterAnswer_.size(); }
    // Sent and not answered yet.
    std::size_t InFlight() const { return inFlight_.size(); }

private:
    // Source key to its newest unsent text, oldest first; none of these sources is in flight.
    std::deque<std::pair<std::string, std::string>> waiting_;
    // Source key to the id of its update that OBS has not answered, and back.
    std::unordered_map<std::string, std::string> inFlight_;
    std::unordered_map<std::string, std::string> sourceOfRequest_;
    // Source key to the newest text wanted while its last update is in flight.
    std::unordered_map<std::string, std::string> afterAnswer_;
};
