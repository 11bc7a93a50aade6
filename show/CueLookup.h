#pragma once
// The cues the log-file reader gives its cue events: the show's cue table by cue list and number
// (CueLookup), and the cues as the records themselves describe them (RecordedCues).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "show/EOSTargetCue.h"

class ShowData;

// The cue table by cue list and number for one read: a long recording holds many thousand
// firings, and walking the table for each was most of the read. The table does not change while
// a read runs. Answers as CueEvent::FindCue does: the first describing cue in table order.
class CueLookup {
public:
    // The table's own cues, indexed at the first Find.
    explicit CueLookup(const ShowData& show) : show_(&show) {}
    // Copies of the table's cues, made here: a read on another thread never touches the table,
    // which the console link changes meanwhile.
    static CueLookup Snapshot(const ShowData& show);

    std::shared_ptr<EOSTargetCue> Find(std::int64_t list, double number);

private:
    CueLookup() = default;

    struct Key {
        std::int64_t list;
        double number;
    };
    struct Entry {
        Key key;
        std::shared_ptr<EOSTargetCue> cue;
    };
    static bool Less(const Key& a, const Key& b) {
        return a.list < b.list || (a.list == b.list && a.number < b.number);
    }
    void Build(bool copies);

    const ShowData* show_ = nullptr;  // null once built
    std::vector<Entry> entries_;
};

// The cues as the records themselves describe them ("CueData"): a recording keeps the labels and
// times its cues had when they fired, whatever show the console holds now. A cue fired again and
// again logs the same data each time, so one cue serves every record of equal text.
class RecordedCues {
public:
    // Null when the data is no object.
    std::shared_ptr<EOSTargetCue> Find(std::string_view data);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };

    std::unordered_map<std::string, std::shared_ptr<EOSTargetCue>, Hash, std::equal_to<>> cues_;
};
