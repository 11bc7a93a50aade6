#pragma once
// The console sends no packet longer than 512 bytes. A longer list (a cue record with long
// notes, a long change notification) arrives as several packets addressed
// ".../list/<index>/<count>": <index> is the position of the packet's first element in the
// whole list and <count> the length of the whole list. This gathers the packets of one list
// and hands back the whole list once it is complete; the head packet's address goes with it.
// A continuation without its head, or one that does not follow on, is dropped.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/ConsoleAddress.h"
#include "platform/Text.h"

template <typename Parameter>
class ConsoleListAssembler {
public:
    struct Message {
        std::string address;
        std::vector<Parameter> parameters;
    };

    // A list longer than this is not a console reply; its packets are dropped.
    static constexpr std::int64_t kMaxListLength = 4096;
    // Lists being gathered at once; the oldest is dropped beyond this.
    static constexpr std::size_t kMaxPendingLists = 16;
    // Bytes one list may hold while it is gathered: far above what the console sends (its
    // longest lists are a few kilobytes), low enough that open lists stay small.
    static constexpr std::size_t kMaxListBytes = 256 * 1024;

    // The message to dispatch: the message itself when it is not one packet of a split list,
    // the whole list when this packet completes it, nothing otherwise. packetBytes is the size
    // of the packet's arguments, counted against the list's bound.
    std::optional<Message> Take(const ConsoleAddress& address, std::vector<Parameter> parameters,
                                std::size_t packetBytes = 0) {
        std::optional<Split> split = SplitOf(address);
        if (!split) return Message{address.Text(), std::move(parameters)};
        const std::int64_t arriving = static_cast<std::int64_t>(parameters.size());
        if (split->count > kMaxListLength || split->index + arriving > split->count ||
            packetBytes > kMaxListBytes) {
            Forget(split->key);
            ++dropped_;
            return std::nullopt;
        }
        if (split->index == 0) {
            Forget(split->key);
            if (arriving == split->count) return Message{address.Text(), std::move(parameters)};
            if (pending_.size() >= kMaxPendingLists) {
                pending_.pop_front();
                ++dropped_;
            }
            pending_.push_back(
                Pending{split->key, Message{address.Text(), std::move(parameters)}, packetBytes});
            return std::nullopt;
        }
        auto it = Find(split->key);
        if (it == pending_.end() ||
            static_cast<std::int64_t>(it->message.parameters.size()) != split->index ||
            it->bytes + packetBytes > kMaxListBytes) {
            if (it != pending_.end()) pending_.erase(it);
            ++dropped_;
            return std::nullopt;
        }
        it->bytes += packetBytes;
        auto& gathered = it->message.parameters;
        for (auto& parameter : parameters) gathered.push_back(std::move(parameter));
        if (static_cast<std::int64_t>(gathered.size()) < split->count) return std::nullopt;
        Message whole = std::move(it->message);
        pending_.erase(it);
        return whole;
    }

    // True for a packet of the ".../list/<index>/<count>" form, which Take() may hold back.
    static bool IsListPacket(const ConsoleAddress& address) {
        const std::size_t fields = address.FieldCount();
        return fields >= 6 && address.FieldIs(fields - 2, "list") && address.FieldIs(2, "eos") &&
               address.FieldIs(3, "out") && WholeNumber(address.Field(fields - 1)) &&
               WholeNumber(address.Field(fields));
    }

    void Clear() { pending_.clear(); }
    std::size_t PendingCount() const { return pending_.size(); }
    // Packets dropped since the assembler was made: orphans, overlong or overrunning lists.
    std::size_t DroppedCount() const { return dropped_; }

private:
    struct Split {
        std::string key;  // the address up to "list", lower case, and the count
        std::int64_t index = 0;
        std::int64_t count = 0;
    };
    struct Pending {
        std::string key;
        Message message;
        std::size_t bytes = 0;
    };

    // ".../list/<index>/<count>" as the last three fields of a console reply.
    static std::optional<Split> SplitOf(const ConsoleAddress& address) {
        if (!IsListPacket(address)) return std::nullopt;
        const std::size_t fields = address.FieldCount();
        std::optional<std::int64_t> index = WholeNumber(address.Field(fields - 1));
        std::optional<std::int64_t> count = WholeNumber(address.Field(fields));
        std::string key;
        for (std::size_t i = 1; i <= fields - 2; ++i) {
            key += platform::LowerAscii(address.Field(i));
            key += '/';
        }
        key += std::to_string(*count);
        return Split{std::move(key), *index, *count};
    }

    typename std::deque<Pending>::iterator Find(const std::string& key) {
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->key == key) return it;
        }
        return pending_.end();
    }

    void Forget(const std::string& key) {
        auto it = Find(key);
        if (it != pending_.end()) pending_.erase(it);
    }

    std::deque<Pending> pending_;
    std::size_t dropped_ = 0;
};
