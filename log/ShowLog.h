#pragma once
// The show's event log: every log event of the run in order of arrival, the rules by which an
// event enters it (which command lines are dropped, where target headers go, what other users'
// lines and macros borrow from the active user), and the writing of every stored event to the
// hourly log files. It knows no view: it lays the shown entries out one below the other (their
// Top and the ContentHeight) and raises ShownEntryAdded; a view places rows for them.
//
// An add stores its event at once and leaves the line to the end of the turn: the first add of a
// turn asks for one hand-over before anything is drawn, which encodes the turn's lines and hands
// them to the writer thread (platform::FileWriter) without waiting. The writer appends and syncs
// them as soon as the disk allows and tells back where each line landed; a line it could not
// write it keeps and writes with later ones, and LogWriteRecovery follows what it is told. The
// log counts what is not on the disk yet (not written, written and not yet confirmed) and says
// when that is late or failing (DiskState). As the log goes, it waits up to kDrainBound for its
// lines to be written; the program's quit waits for them as it quits.
//
// A long show does not grow memory by whole events: the log keeps the newest events in memory
// and, for an older shown entry whose line is in an hour file, only its Top, where its line is
// and what it borrowed; ShownEntry reads such an entry back from its line when a view asks for
// it. An entry whose line was not written stays in memory. EventList holds the newest events.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "log/LogWriteRecovery.h"
#include "platform/Event.h"
#include "platform/FileWriter.h"
#include "platform/Timer.h"
#include "show/LogEventList.h"

class CommandLineEvent;
class ConnectionEvent;
class CueEvent;
class MacroEvent;
class TimeCodeEvent;

class ShowLog {
public:
    // A log that writes no hour files and keeps every event in memory.
    struct WithoutFiles {};

    // Writes the hourly log files.
    ShowLog();
    explicit ShowLog(WithoutFiles);
    ~ShowLog();
    ShowLog(const ShowLog&) = delete;
    ShowLog& operator=(const ShowLog&) = delete;

    // The console user whose command lines count as the active user's.
    std::int64_t ActiveUserID = 6;
    // Drop command lines that only select a target.
    bool suppressContextChangeOnly = true;
    // The events of the run in order of arrival, target headers included: all of them with a
    // writer of one's own, the newest kKeptEvents at least with the hour files. Read it freely;
    // only the adding operations append to it.
    std::shared_ptr<LogEventList> EventList;

    // Shown entries kept in memory beyond which written ones are read back from their lines.
    static constexpr std::size_t kKeptEvents = 10000;

    // Raised after an entry with a row (command line, macro, connection; a header comes with
    // its line) is stored; its Top and the ContentHeight are set by then.
    platform::Event<void()> ShownEntryAdded;

    // The Top of the next shown entry: the Heights of all shown entries added up.
    std::int64_t ContentHeight() const { return contentHeight_; }
    // The shown entries in Top order (Tops only grow, so arrival order is Top order).
    std::size_t ShownCount() const { return shown_.size(); }
    std::int64_t TopOf(std::size_t position) const { return shown_.at(position).top; }
    // The entry in memory, or read back from its line: a new event each time then, null when
    // the line cannot be read.
    std::shared_ptr<LogEvent> ShownEntry(std::size_t position) const;

    // Each ignores a null event.
    void AddCommandLineEvent(const std::shared_ptr<CommandLineEvent>& event);
    void AddConnectionEvent(const std::shared_ptr<ConnectionEvent>& event);
    void AddCueEvent(const std::shared_ptr<CueEvent>& event);
    void AddMacroEvent(const std::shared_ptr<MacroEvent>& event);
    void AddTimeCodeEvent(const std::shared_ptr<TimeCodeEvent>& event);
    // Writes the event's line to the hour file, kept through a failure like the others, without
    // a place in EventList. Ignores a null event.
    void WriteRecordOnly(const std::shared_ptr<LogEvent>& event);

    // How long the log waits, as it goes, for its lines to be written.
    static constexpr std::chrono::milliseconds kDrainBound{3000};

    // Lines and bytes with the writer and not yet confirmed on the disk (not yet written, kept
    // for a retry by a full disk, or written and not yet synced) beyond which the log is behind:
    // writing itself stalls or fails, or the disk has not confirmed minutes of a busy console.
    // Lines are written as they come, so a disk that is only slow never gets here. At the bounds
    // what waits for the writer (the line, its entry, its place to come, the copy kept for a
    // rewrite) is some tens of megabytes: several minutes of a console sending a few hundred
    // lines a second. The writer keeps up to LogWriteRecovery::kMaxKept lines, above them.
    static constexpr std::size_t kMostLinesWithWriter = 100000;
    static constexpr std::size_t kMostBytesWithWriter = 24 * 1024 * 1024;
    static_assert(LogWriteRecovery::kMaxKept > kMostLinesWithWriter);
    // The bounds a log takes as it is made. Tests set smaller ones, to reach them sooner.
    struct WriterBounds {
        std::size_t lines = 0;
        std::size_t bytes = 0;
        // The writer's limit on kept lines.
        std::size_t kept = 0;
    };
    static WriterBounds DefaultWriterBounds() {
        return {kMostLinesWithWriter, kMostBytesWithWriter, LogWriteRecovery::kMaxKept};
    }
    // For logs made from now on.
    static void ReplaceWriterBounds(const WriterBounds& bounds);
    // Whether the writer is behind, and as that starts and ends (on a hand-over, and on the
    // writer's reports). Whoever feeds the log holds its input while it is, and shows it.
    bool WriterBehind() const { return writerBehind_; }
    platform::Event<void(bool behind)> WriterBehindChanged;

    // The oldest line not yet confirmed on the disk is this old or older: the disk is late.
    static constexpr int kLateMs = 2000;
    // What of the log is not on the disk, for the sign over its foot.
    struct NotOnDisk {
        // Handed over or waiting for the end of the turn, not yet in an hour file (kept lines
        // among them).
        std::size_t notWritten = 0;
        // Dropped by the writer past its limit since writing began to fail: lost.
        std::size_t dropped = 0;
        // Written, not yet confirmed on the disk.
        std::size_t notConfirmed = 0;
        // Writing or syncing fails, and why (LogWriteRecovery).
        bool failing = false;
        std::string failure;
        // The oldest line not yet confirmed was handed over kLateMs ago or more.
        bool late = false;
        // The writer is behind (WriterBehind).
        bool behind = false;
        bool Shown() const { return failing || late || behind; }
    };
    NotOnDisk DiskState() const;
    // Raised as the state changes: as the sign comes or goes, and while it stands, as its counts
    // move (at most every kLookMs, and at each of the writer's reports).
    platform::Event<void()> DiskStateChanged;
    static constexpr int kLookMs = 250;

    // Stored events whose line waits for the end of the turn.
    std::size_t WaitingLogLines() const { return waitingWrites_.size(); }
    // Hands the lines waiting for the end of the turn to the writer now.
    void WriteWaiting();
    // Events whose line the writer keeps for the hour file to be writable again, as last told.
    std::size_t KeptLogLines() const { return writes_.KeptCount(); }
    // Lines of the run not written to the hour files as far as the writer has told: handed over
    // and not taken up yet, kept for a retry, and dropped past the writer's limit.
    std::size_t LinesNotWritten() const { return notWritten_ + writes_.DroppedCount(); }
    // Lines written and not yet confirmed on the disk.
    std::size_t LinesNotConfirmed() const { return notConfirmed_; }
    std::size_t LinesNotOnDisk() const { return LinesNotWritten() + LinesNotConfirmed(); }
    // Lookups in the indexes over the run to place the lines the writer's reports landed: a few
    // for each shown entry's line and one for a header before it, however many others wait, so a
    // report that walks what waits shows here. The flood bench tells it beside the lines.
    std::uint64_t PlacingVisits() const { return placingVisits_; }
    // Hands over this turn's lines and has the writer try the kept ones and a failed sync once
    // more, at once, as the program quits.
    void RetryNow();
    // No more of the log's lines are written, from now on: as the program tells what the hour
    // files lack as it quits.
    void StopWriting();
    // The same, then waits for the writer up to the bound; how many lines are not on the disk.
    std::size_t WriteKeptLogLines(std::chrono::milliseconds bound = kDrainBound);
    // Whether the hour files cannot be written now, and as that starts and ends.
    LogWriteRecovery& Writes() { return writes_; }

private:
    static constexpr std::size_t kNotShown = SIZE_MAX;
    // Its position in shown_.
    std::size_t StoreShown(const std::shared_ptr<LogEvent>& entry);
    void StoreHidden(const std::shared_ptr<LogEvent>& entry);
    void Write(const std::shared_ptr<LogEvent>& entry, std::size_t position = kNotShown);
    void Written(const platform::FileWriter::Report& report);
    void Confirmed(const platform::FileWriter::Report& report);
    bool IsSelectionOnly(const CommandLineEvent& line) const;
    const CommandLineEvent* ActiveUsersNewestLine() const;
    void WriteSoon();

    enum class Kind : std::uint8_t { CommandLine, Macro, Connection, Header };
    // A shown entry by its place in the content and, once it has left memory, its line.
    struct ShownSlot {
        std::int64_t top = 0;
        // Packed into one word, so a slot takes no more than before it held the hash: the
        // offset of the line in the hour file, and 1 + the file's place in files_ (0 while the
        // entry is in memory).
        std::uint64_t offset : 48 = 0;
        std::uint64_t file : 16 = 0;
        // Of the whole line as written: a file rewritten since shows no other line's text.
        std::uint32_t hash = 0;
        Kind kind = Kind::CommandLine;
        // What the entry borrowed from the active user, which its line does not hold.
        std::uint8_t state = 0;
        std::uint8_t target = 0;
    };
    // A long show keeps one a row.
    static_assert(sizeof(ShownSlot) <= 24);
    // The most a slot can name.
    static constexpr std::uint64_t kMostFiles = (1u << 16) - 1;
    static constexpr std::uint64_t kMostOffset = (std::uint64_t{1} << 48) - 1;
    struct LinePlace {
        std::uint32_t file = 0;
        std::uint64_t offset = 0;
        std::uint32_t hash = 0;
    };
    // Moves the oldest shown entries out of memory while more than kKeptEvents are in it.
    void LeaveMemory();
    // Where a shown entry's line landed: an entry in memory takes it as it leaves; one that left
    // already takes it now, and so does the header before it, which reads back from its line.
    void PlaceLine(std::size_t position, const LinePlace& line);
    void TakeUnwritten(std::size_t position, const LinePlace& line);
    bool TakePlace(std::size_t position, ShownSlot& slot);
    std::shared_ptr<LogEvent> ReadBack(const ShownSlot& slot) const;

    // Whether entries leave memory: only with the hour files, where they can be read back.
    bool readsBack_ = false;
    WriterBounds bounds_ = DefaultWriterBounds();
    LogWriteRecovery writes_;
    // The writer's stream of this log's lines (0 without files), the id of the next line, the
    // lines handed over that are not written yet (kept ones among them) and those written and
    // not yet confirmed, with their bytes, and the shown entries whose line is with the writer,
    // by line.
    std::uint64_t stream_ = 0;
    std::uint64_t nextLine_ = 1;
    std::size_t notWritten_ = 0;
    std::size_t notWrittenBytes_ = 0;
    std::size_t notConfirmed_ = 0;
    std::size_t notConfirmedBytes_ = 0;
    bool writerBehind_ = false;
    void NoteWithWriter();
    // Each hand-over of lines, oldest first, until all its lines are confirmed or dropped: the
    // age of the oldest line not on the disk.
    struct HandOver {
        std::uint64_t firstLine = 0;
        std::uint64_t endLine = 0;
        double ticks = 0;
        std::size_t waiting = 0;
    };
    std::deque<HandOver> handOvers_;
    void Settle(std::uint64_t line);
    bool Late() const;
    // The sign's look: what DiskStateChanged told last, and the timer that watches the age.
    bool signShown_ = false;
    platform::Timer diskLook_;
    void LookAtDisk();
    // A shown entry's line with the writer, by line: the entry's place in shown_, and the hash
    // of the line as encoded. A report places its lines through it, so that it costs what it
    // landed, however many wait.
    struct Awaiting {
        std::size_t position = 0;
        std::uint32_t hash = 0;
    };
    std::unordered_map<std::uint64_t, Awaiting> awaitingPlace_;
    std::int64_t contentHeight_ = 0;
    // Beside EventList, so that no add and no redraw walks the whole log: the shown entries in
    // Top order (a deque: growing it never copies the whole run),
    std::deque<ShownSlot> shown_;
    // those in memory: the newest from inMemoryFrom_ on, and older ones whose line was not
    // written, by position,
    std::deque<std::shared_ptr<LogEvent>> inMemory_;
    std::size_t inMemoryFrom_ = 0;
    std::unordered_map<std::size_t, std::shared_ptr<LogEvent>> unwritten_;
    // where the lines of entries still in memory landed, by position, and the hour files,
    std::unordered_map<std::size_t, LinePlace> placed_;
    std::vector<std::filesystem::path> files_;
    // the newest stored command line of each user, and whether any is stored.
    std::unordered_map<std::int64_t, std::shared_ptr<CommandLineEvent>> newestLineOfUser_;
    bool anyCommandLine_ = false;

    bool writePosted_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // An event whose line waits for the end of the turn, and its place in shown_ if it has one.
    struct WaitingWrite {
        std::shared_ptr<LogEvent> event;
        std::size_t position = kNotShown;
    };
    std::vector<WaitingWrite> waitingWrites_;
    std::uint64_t placingVisits_ = 0;
    // A lookup in one of the placing indexes, counted in placingVisits_.
    template <typename Index, typename Key>
    auto Look(Index& index, const Key& key) {
        ++placingVisits_;
        return index.find(key);
    }
};
