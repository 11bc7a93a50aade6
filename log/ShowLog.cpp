/*
 * Keeps the show's log: entries are added, shown by position, queued for the writer thread and
 * later read back from the hour files. Each shown entry has a slot in shown_; the newest also stay
 * in inMemory_, which begins at position inMemoryFrom_. WriteWaiting hands queued entries to
 * platform::FileWriter, whose reports come back through Written and Confirmed and tell where each
 * line landed. LeaveMemory then lets old entries go, but one whose line has no place yet moves to
 * unwritten_ until it gets one.
 */
#include "log/ShowLog.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "log/LogFileWriter.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/FileWriter.h"
#include "platform/Guard.h"
#include "platform/Text.h"
#include "platform/Timer.h"
#include "show/CommandLineEvent.h"
#include "show/ConnectionEvent.h"
#include "show/ContextChangeEvent.h"
#include "show/CueEvent.h"
#include "show/HourLineCodec.h"
#include "show/MacroEvent.h"
#include "show/TimeCodeEvent.h"

namespace {

using EOS::ConsoleTarget;

// What a line that only selects its target reads after the target's word, per kind; kinds
// without a prefix are never dropped.
const char* SelectionPrefix(ConsoleTarget type) {
    switch (type) {
        case ConsoleTarget::Cue:
            return "Cue ";
        case ConsoleTarget::IntensityPalette:
            return "Intensity Palette ";
        case ConsoleTarget::FocusPalette:
            return "Focus Palette ";
        case ConsoleTarget::ColorPalette:
            return "Color Palette ";
        case ConsoleTarget::BeamPalette:
            return "Beam Palette ";
        case ConsoleTarget::Preset:
            return "Preset ";
        case ConsoleTarget::Macro:
            return "Macro ";
        case ConsoleTarget::Sub:
            return "Sub ";
        default:
            return nullptr;
    }
}

// "5", "12.5": the shortest decimal that reads back as the number, never with an exponent.
std::string PlainNumber(double value) {
    // Fixed notation writes out all the zeros: the largest double has 309 digits before the point
    // and the smallest need over 320 characters, so 400 holds any value.
    char buffer[400];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) return {};
    return std::string(buffer, end);
}

// Every two blanks in a row become one, in one pass: four blanks become two.
std::string CollapseDoubleBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // Skips the second blank of a pair. Three blanks become two, since the third has no
        // partner left.
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
    }
    return out;
}

// The text after the second colon, trimmed.
std::string_view Remainder(std::string_view command) {
    // From "LIVE: Cue 5: Cue 5 #" this gives "Cue 5 #". With fewer than two colons it is empty,
    // which matches no selection.
    const std::size_t first = command.find(':');
    if (first == std::string_view::npos) return {};
    const std::size_t second = command.find(':', first + 1);
    if (second == std::string_view::npos) return {};
    return platform::TrimBlanks(command.substr(second + 1));
}

// Longer lines are not ours: the console's command lines are short.
constexpr std::size_t kLongestLine = 1 << 20;

// The line that begins at `offset`; none when it cannot be read or is not the line that was
// written there.
std::optional<std::string> LineAt(const std::filesystem::path& path, std::uint64_t offset,
                                  std::uint32_t hash) {
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.seekg(static_cast<std::streamoff>(offset))) return std::nullopt;
    std::string line;
    char c;
    while (in.get(c) && c != '\n') {
        // Stops an offset into something that is no log line from pulling a whole file into
        // memory.
        if (line.size() >= kLongestLine) return std::nullopt;
        line += c;
    }
    // The hash is of the text without its line break, as WriteWaiting took it. It turns down a
    // file that was changed or replaced since, and a line cut short.
    if (HourLineCodec::LineHash(line) != hash) return std::nullopt;
    return line;
}

}  // namespace

namespace {

// Read as a log that writes files is constructed, so ReplaceWriterBounds has to come before that.
ShowLog::WriterBounds& BoundsForNewLogs() {
    static ShowLog::WriterBounds bounds = ShowLog::DefaultWriterBounds();
    return bounds;
}

}  // namespace

void ShowLog::ReplaceWriterBounds(const WriterBounds& bounds) { BoundsForNewLogs() = bounds; }

// Opens this log's own stream, whose reports arrive in Written. The timer gets its period and
// action here, but WriteWaiting starts it with the first hand-over.
ShowLog::ShowLog()
    : EventList(std::make_shared<LogEventList>()), readsBack_(true), bounds_(BoundsForNewLogs()) {
    stream_ = platform::FileWriter::OpenStream(
        [this](const platform::FileWriter::Report& report) { Written(report); }, bounds_.kept);
    diskLook_.SetPeriod(kLookMs);
    diskLook_.Action.Set([this] { LookAtDisk(); });
}

// Opens no stream. While stream_ is 0, WriteWaiting discards what was queued, and without
// readsBack_ LeaveMemory lets no entry go, as there would be no file to read it from.
ShowLog::ShowLog(WithoutFiles) : EventList(std::make_shared<LogEventList>()) {}

namespace {

// Memory no longer used, kept reachable from here until the process ends, so that no leak
// checker takes it for lost.
template <typename Memory>
void LeaveToTheProcessEnd(Memory& memory) {
    // The vector is made with new and never deleted, so no destructor frees its contents at exit.
    // Each type of Memory has a vector of its own.
    static auto* const left = new std::vector<std::unique_ptr<Memory>>;
    left->push_back(std::make_unique<Memory>(std::move(memory)));
}

}  // namespace

ShowLog::~ShowLog() {
    // Whoever listens may be part way through going too: the last lines tell it nothing.
    WriterBehindChanged.Clear();
    DiskStateChanged.Clear();
    platform::Guard([this] {
        WriteWaiting();
        if (stream_ == 0) return;
        // Comes after WriteWaiting, which still appends the last queued lines to this stream, and
        // before the wait for them.
        platform::FileWriter::CloseStream(stream_);
        // Not what is posted to the loop: this may go as its window goes. Within the quit's
        // one bound, as the program quits.
        platform::FileWriter::WaitUntilWritten(
            platform::Application::QuitBoundStarted()
                ? std::min(kDrainBound, platform::Application::QuitTimeLeft())
                : kDrainBound);
    });
    // As the program quits, what the log holds (a backlog of a hundred thousand entries behind a
    // stalled disk) is left to the process's end, as a thread stuck in a write is: freeing it
    // took most of a second past the quit's bound on a loaded machine.
    if (platform::Application::QuitBoundStarted()) {
        LeaveToTheProcessEnd(shown_);
        LeaveToTheProcessEnd(inMemory_);
        LeaveToTheProcessEnd(unwritten_);
        LeaveToTheProcessEnd(placed_);
        LeaveToTheProcessEnd(awaitingPlace_);
        LeaveToTheProcessEnd(waitingWrites_);
    }
}

void ShowLog::WriteSoon() {
    // One posted call serves all entries queued until it runs, so a burst of events becomes one
    // batch.
    if (writePosted_) return;
    writePosted_ = true;
    // A liveness token: the log may go before the call runs.
    platform::CallBeforeDrawing([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        // Cleared before the hand-over, so that an entry queued by a listener during it posts a
        // call of its own.
        writePosted_ = false;
        WriteWaiting();
    });
}

void ShowLog::WriteWaiting() {
    if (waitingWrites_.empty()) return;
    std::vector<WaitingWrite> batch;
    // Emptied before anything is handed over: entries added meanwhile go to the next batch and do
    // not disturb the loops below.
    batch.swap(waitingWrites_);
    if (stream_ != 0) {
        std::vector<const LogEvent*> events;
        events.reserve(batch.size());
        for (const auto& waiting : batch) events.push_back(waiting.event.get());
        const std::uint64_t first = nextLine_;
        // An event without a record uses up its id too, so that id - first is the index in batch.
        // With first at 10 and three events, the second without a record, the lines have ids 10
        // and 12 and the next batch starts at 13.
        nextLine_ += batch.size();
        platform::FileWriter::Batch lines = LogFileWriter::EncodeLines(events, first);
        // Only shown entries are ever read back.
        for (const auto& line : lines.lines) {
            const std::size_t position = batch[line.id - first].position;
            if (position == kNotShown) continue;
            // Without the line break at its end, as LineAt reads it back.
            const std::string_view text(line.text.data(), line.text.size() - 1);
            awaitingPlace_.emplace(line.id, Awaiting{position, HourLineCodec::LineHash(text)});
        }
        notWritten_ += lines.lines.size();
        for (const auto& line : lines.lines) notWrittenBytes_ += line.text.size();
        // The range runs from the first id to one past the last, while the count is of real lines:
        // ids 10 and 12 give 10 to 13 with 2 waiting.
        if (!lines.lines.empty())
            handOvers_.push_back({lines.lines.front().id, lines.lines.back().id + 1,
                                  platform::Clock::Ticks(), lines.lines.size()});
        // Last, because it moves the lines away, and because the report on them looks up their ids
        // in awaitingPlace_ and handOvers_.
        platform::FileWriter::Append(stream_, std::move(lines));
        NoteWithWriter();
        if (!diskLook_.IsRunning()) diskLook_.SetRunMode(platform::Timer::Mode::Multiple);
    }
    LeaveMemory();
}

void ShowLog::NoteWithWriter() {
    // Kept lines count as the others do: a full disk holds them in memory as a stalled one does.
    const std::size_t lines = notWritten_ + notConfirmed_;
    const std::size_t bytes = notWrittenBytes_ + notConfirmedBytes_;
    // Either bound is enough, and reaching it exactly is not yet behind. With a bound of 10 lines,
    // 6 not written and 5 not confirmed are behind, and one more confirmed line ends it.
    const bool behind = lines > bounds_.lines || bytes > bounds_.bytes;
    if (behind == writerBehind_) return;
    // Set before the event is raised, so that a listener that leads back here finds the new state
    // and does not raise it again.
    writerBehind_ = behind;
    WriterBehindChanged(behind);
}

void ShowLog::RetryNow() {
    // What is still queued here goes to the writer first, so the retry comes after it.
    WriteWaiting();
    if (stream_ != 0) platform::FileWriter::Retry(stream_);
}

void ShowLog::StopWriting() {
    WriteWaiting();
    if (stream_ != 0) platform::FileWriter::StopWriting(stream_);
}

// Hands over what is queued, asks for a retry and waits no longer than the bound; the result
// counts the lines that still are not on the disk.
std::size_t ShowLog::WriteKeptLogLines(std::chrono::milliseconds bound) {
    RetryNow();
    if (stream_ != 0) platform::FileWriter::Drain(bound);
    return LinesNotOnDisk();
}

// Counts one line off its hand-over, once it is dropped or confirmed. Landing in the file is not
// enough, so a hand-over can turn late while it waits for its sync.
void ShowLog::Settle(std::uint64_t line) {
    // A hand-over's lines have ids from firstLine on: the first one that ends past the line.
    const auto found = std::upper_bound(
        handOvers_.begin(), handOvers_.end(), line,
        [](std::uint64_t id, const HandOver& handOver) { return id < handOver.endLine; });
    if (found == handOvers_.end() || line < found->firstLine || found->waiting == 0) return;
    // Finished hand-overs leave from the front only; one that ends early stays until those before
    // it are done. The front is thus the oldest with lines outstanding, which is what Late
    // measures.
    --found->waiting;
    while (!handOvers_.empty() && handOvers_.front().waiting == 0) handOvers_.pop_front();
}

bool ShowLog::Late() const {
    if (handOvers_.empty()) return false;
    // Ticks are counted as sixtieths of a second: 90 of them are 1500 ms.
    const double ageMs = (platform::Clock::Ticks() - handOvers_.front().ticks) * 1000.0 / 60.0;
    return ageMs >= kLateMs;
}

ShowLog::NotOnDisk ShowLog::DiskState() const {
    NotOnDisk state;
    // Queued entries count too, though one without a record disappears from the count when it is
    // encoded.
    state.notWritten = notWritten_ + waitingWrites_.size();
    state.notConfirmed = notConfirmed_;
    // The run's count outlives the run until a later report resets it, so it is shown only while
    // the failure lasts.
    state.dropped = writes_.Failing() ? writes_.DroppedInRun() : 0;
    state.failing = writes_.Failing();
    state.failure = writes_.Failure();
    state.late = Late();
    state.behind = writerBehind_;
    return state;
}

// Runs after each report and also from the timer, because a hand-over turns late by time passing,
// with no report to say so.
void ShowLog::LookAtDisk() {
    const bool shown = DiskState().Shown();
    // Nothing left to watch: the timer waits for the next hand-over.
    if (!shown && handOvers_.empty()) diskLook_.SetRunMode(platform::Timer::Mode::Off);
    // While the sign is shown, each look raises the event so that its numbers follow; once it
    // goes, the event comes one last time.
    if (shown || shown != signShown_) {
        signShown_ = shown;
        DiskStateChanged();
    }
}

void ShowLog::Written(const platform::FileWriter::Report& report) {
    if (report.fromSyncer) {
        Confirmed(report);
        return;
    }
    const std::size_t settled = report.landed.size() + report.dropped.size();
    // The counts are unsigned: taking off no more than is there keeps them from wrapping to a huge
    // number.
    notWritten_ -= std::min(notWritten_, settled);
    notWrittenBytes_ -= std::min(notWrittenBytes_, report.landedBytes + report.droppedBytes);
    // Landed lines move from one count to the other, so the total with the writer falls only when
    // they are confirmed or dropped.
    notConfirmed_ += report.landed.size();
    notConfirmedBytes_ += report.landedBytes;
    for (const std::uint64_t line : report.dropped) Settle(line);
    std::vector<std::uint32_t> fileOf(report.files.size());
    for (std::size_t i = 0; i < report.files.size(); ++i) {
        // Searched from the newest file back, since lines mostly land in the latest hours.
        auto file = std::find(files_.rbegin(), files_.rend(), report.files[i]);
        if (file == files_.rend()) {
            files_.push_back(report.files[i]);
            file = files_.rbegin();
        }
        // Numbers start at 1, because 0 in a slot means no place. The last of three files gives
        // rend - rbegin = 3 and is read back as files_[2].
        fileOf[i] = static_cast<std::uint32_t>(files_.rend() - file);
    }
    for (const auto& line : report.landed) {
        const auto found = Look(awaitingPlace_, line.id);
        // Hidden entries and records that are only written were never put there; they count above
        // but need no place.
        if (found == awaitingPlace_.end()) continue;
        const Awaiting awaiting = found->second;
        awaitingPlace_.erase(found);
        const std::uint32_t number = fileOf[line.file];
        // Beyond what a slot can name (years of hour files): kept in memory instead.
        if (number <= kMostFiles && line.offset <= kMostOffset)
            PlaceLine(awaiting.position, {number, line.offset, awaiting.hash});
    }
    // A dropped line will never have a place, so its entry goes on being shown from memory.
    for (const std::uint64_t line : report.dropped) awaitingPlace_.erase(line);
    // Before LookAtDisk, whose DiskState asks writes_ whether writing fails and why.
    writes_.Told(report);
    NoteWithWriter();
    LookAtDisk();
}

void ShowLog::Confirmed(const platform::FileWriter::Report& report) {
    notConfirmed_ -= std::min(notConfirmed_, report.confirmed.size());
    notConfirmedBytes_ -= std::min(notConfirmedBytes_, report.confirmedBytes);
    for (const std::uint64_t line : report.confirmed) Settle(line);
    writes_.Told(report);
    NoteWithWriter();
    LookAtDisk();
}

// Moves a landed line's place from placed_ into the slot; false when the line has not landed yet.
bool ShowLog::TakePlace(std::size_t position, ShownSlot& slot) {
    const auto found = placed_.find(position);
    if (found == placed_.end()) return false;
    slot.file = found->second.file;
    slot.offset = found->second.offset;
    slot.hash = found->second.hash;
    placed_.erase(found);
    return true;
}

void ShowLog::PlaceLine(std::size_t position, const LinePlace& line) {
    // An entry still in memory has its place set aside until LeaveMemory takes it. One that has
    // already left waits in unwritten_ and is settled now.
    if (position >= inMemoryFrom_) {
        ++placingVisits_;
        placed_[position] = line;
    } else {
        TakeUnwritten(position, line);
    }
    // A header that left memory before its line landed (one still in memory finds the line's
    // place as it leaves).
    if (position > 0 && position - 1 < inMemoryFrom_ && shown_[position - 1].kind == Kind::Header)
        TakeUnwritten(position - 1, line);
}

// Once the slot names the place, the entry held in unwritten_ is released and later requests read
// it from the file. A position that is not waiting there is left as it is.
void ShowLog::TakeUnwritten(std::size_t position, const LinePlace& line) {
    const auto found = Look(unwritten_, position);
    if (found == unwritten_.end()) return;
    ShownSlot& slot = shown_[position];
    slot.file = line.file;
    slot.offset = line.offset;
    slot.hash = line.hash;
    unwritten_.erase(found);
}

void ShowLog::LeaveMemory() {
    if (!readsBack_) return;
    while (inMemory_.size() > kKeptEvents) {
        // The front of inMemory_ is the entry at inMemoryFrom_; the two must move on together, or
        // ShownEntry would return a neighbour.
        const std::size_t position = inMemoryFrom_;
        ShownSlot& slot = shown_[position];
        std::shared_ptr<LogEvent> entry = std::move(inMemory_.front());
        inMemory_.pop_front();
        ++inMemoryFrom_;
        bool placed = false;
        if (slot.kind == Kind::Header) {
            // It reads back from its line, the next entry, still in memory.
            if (const auto line = placed_.find(position + 1); line != placed_.end()) {
                // Copied and not taken out as TakePlace does, because the line after the header
                // needs the same place when it leaves in turn.
                slot.file = line->second.file;
                slot.offset = line->second.offset;
                slot.hash = line->second.hash;
                placed = true;
            }
        } else {
            placed = TakePlace(position, slot);
        }
        // Held here until PlaceLine brings the place, so that an entry is never without both a
        // copy in memory and a line to read.
        if (!placed) unwritten_.emplace(position, std::move(entry));
    }
    // The list keeps the newest events; older ones are in the hour files.
    auto& events = EventList->LogEvents;
    // Trimmed only past twice the number, so that not every new event shifts the whole list. If
    // kKeptEvents were 100, the 201st event would remove the oldest 101.
    if (events.size() > 2 * kKeptEvents)
        events.erase(events.begin(), events.end() - static_cast<std::ptrdiff_t>(kKeptEvents));
}

std::shared_ptr<LogEvent> ShowLog::ShownEntry(std::size_t position) const {
    const ShownSlot& slot = shown_.at(position);
    if (position >= inMemoryFrom_) return inMemory_[position - inMemoryFrom_];
    // Asked before the file, since the slot of such an entry names no place yet.
    if (const auto found = unwritten_.find(position); found != unwritten_.end())
        return found->second;
    // Makes a new object on each call, so changes to it are not kept, and gives null when the line
    // cannot be read back.
    return ReadBack(slot);
}

std::shared_ptr<LogEvent> ShowLog::ReadBack(const ShownSlot& slot) const {
    if (slot.file == 0 || slot.file > files_.size()) return nullptr;
    const std::optional<std::string> line = LineAt(files_[slot.file - 1], slot.offset, slot.hash);
    if (!line) return nullptr;
    const HourLineParts parts = HourLineCodec::Split(*line);
    if (!parts.hasRecord) return nullptr;
    HourLineCodec codec;
    const HourRecord* record = codec.Decode(parts.record);
    if (!record || !record->complete) return nullptr;
    const platform::DateTime time = platform::DateTime::FromSecondsSince1970(record->seconds);
    const auto state = static_cast<EOS::ConsoleState>(slot.state);
    const auto target = static_cast<EOS::ConsoleTarget>(slot.target);

    std::shared_ptr<LogEvent> entry;
    // The record's kind has to agree with the slot's. A header has no line of its own and is built
    // again from the command line that follows it.
    if (record->kind == HourRecordKind::CommandLine &&
        (slot.kind == Kind::CommandLine || slot.kind == Kind::Header)) {
        auto commandLine = std::make_shared<CommandLineEvent>(record->command, record->user, time);
        if (slot.kind == Kind::Header) {
            entry = std::make_shared<ContextChangeEvent>(commandLine.get());
        } else {
            // Not from the record: the slot keeps what was set when the entry was added, which
            // depended on the active user's line at that moment.
            commandLine->StateOverride = state;
            commandLine->TargetOverride = target;
            entry = std::move(commandLine);
        }
    } else if (record->kind == HourRecordKind::Macro && slot.kind == Kind::Macro) {
        auto macro = std::make_shared<MacroEvent>(record->number, std::string(record->value));
        macro->EventTime = time;
        macro->State = state;
        macro->TargetType = target;
        entry = std::move(macro);
    } else if (record->kind == HourRecordKind::Connection && slot.kind == Kind::Connection) {
        entry = std::make_shared<ConnectionEvent>(std::string(record->message), record->error,
                                                  record->success);
        entry->EventTime = time;
    } else {
        return nullptr;
    }
    entry->Top = slot.top;
    return entry;
}

bool ShowLog::IsSelectionOnly(const CommandLineEvent& line) const {
    const char* prefix = SelectionPrefix(line.TargetType);
    if (!prefix) return false;
    const std::string_view remainder = Remainder(line.Command);
    // For cue 5 this compares with "Cue 5 #": a line that says just that is a selection, while
    // "Cue 5 At 50 #" is not.
    if (platform::EqualsIgnoringAsciiCase(remainder, prefix + PlainNumber(line.TargetID) + " #"))
        return true;
    // The console writes a cue's own form ("Cue 2/5") there too.
    return line.TargetType == ConsoleTarget::Cue &&
           platform::EqualsIgnoringAsciiCase(CollapseDoubleBlanks(remainder),
                                             CollapseDoubleBlanks(line.Context) + " #");
}

// Null when the active user has no line yet. The map owns the line, so the pointer holds only
// until that user's next line replaces it.
const CommandLineEvent* ShowLog::ActiveUsersNewestLine() const {
    const auto found = newestLineOfUser_.find(ActiveUserID);
    return found == newestLineOfUser_.end() ? nullptr : found->second.get();
}

std::size_t ShowLog::StoreShown(const std::shared_ptr<LogEvent>& entry) {
    // Entries are stacked without gaps: with contentHeight_ at 40 and a height of 20, this one has
    // its top at 40 and the next at 60.
    entry->Top = contentHeight_;
    EventList->LogEvents.push_back(entry);
    ShownSlot slot;
    slot.top = contentHeight_;
    if (const auto* line = dynamic_cast<const CommandLineEvent*>(entry.get())) {
        // The slot copies these values now, so callers must set state and target before they store
        // the entry.
        slot.state = static_cast<std::uint8_t>(line->StateOverride);
        slot.target = static_cast<std::uint8_t>(line->TargetOverride);
    } else if (const auto* macro = dynamic_cast<const MacroEvent*>(entry.get())) {
        slot.kind = Kind::Macro;
        slot.state = static_cast<std::uint8_t>(macro->State);
        slot.target = static_cast<std::uint8_t>(macro->TargetType);
    } else if (dynamic_cast<const ContextChangeEvent*>(entry.get())) {
        slot.kind = Kind::Header;
    } else {
        slot.kind = Kind::Connection;
    }
    shown_.push_back(slot);
    // Added together with the slot, so that both end at the same position, which is returned for
    // Write to pass on.
    inMemory_.push_back(entry);
    contentHeight_ += entry->Height;
    return shown_.size() - 1;
}

// Gets no slot and adds nothing to the content height, so the positions and tops of shown entries
// stay as they are.
void ShowLog::StoreHidden(const std::shared_ptr<LogEvent>& entry) {
    entry->Top = -100;
    entry->Height = 0;
    EventList->LogEvents.push_back(entry);
    Write(entry);
}

void ShowLog::Write(const std::shared_ptr<LogEvent>& entry, std::size_t position) {
    // Only queued: the line is encoded in WriteWaiting, so a change made to the event before then
    // still reaches the file.
    waitingWrites_.push_back({entry, position});
    WriteSoon();
}

// Goes to the hour file alone, neither to the shown entries nor to EventList.
void ShowLog::WriteRecordOnly(const std::shared_ptr<LogEvent>& event) {
    if (event) Write(event);
}

void ShowLog::AddCommandLineEvent(const std::shared_ptr<CommandLineEvent>& event) {
    if (!event) return;
    // A line dropped here is not written either, and does not become its user's newest line, so
    // the next line is still compared with the one before it.
    if (suppressContextChangeOnly && IsSelectionOnly(*event)) return;

    const CommandLineEvent* active = ActiveUsersNewestLine();
    if (event->UserID == ActiveUserID) {
        if (event->TargetType != ConsoleTarget::None) {
            // The active user's newest line decides; without one, a header only opens a log
            // that holds no command line at all.
            const bool header = active ? active->TargetType != event->TargetType ||
                                             active->TargetID != event->TargetID
                                       : !anyCommandLine_;
            // Stored but not written, and directly before its line: reading a header back relies
            // on the line being at the next position. After a line on cue 1, the first on cue 2
            // gets a header and the second does not.
            if (header) StoreShown(std::make_shared<ContextChangeEvent>(event.get()));
        }
    } else if (active) {
        // Another user's line is shown with the state and target of the active user's newest line.
        event->StateOverride = active->State;
        event->TargetOverride = active->TargetType;
    }

    // Only now, after the last use of active: for the active user's own event this may release the
    // line that active points to.
    newestLineOfUser_[event->UserID] = event;
    anyCommandLine_ = true;
    Write(event, StoreShown(event));
    ShownEntryAdded();
}

void ShowLog::AddConnectionEvent(const std::shared_ptr<ConnectionEvent>& event) {
    if (!event) return;
    Write(event, StoreShown(event));
    ShownEntryAdded();
}

void ShowLog::AddCueEvent(const std::shared_ptr<CueEvent>& event) {
    if (event) StoreHidden(event);
}

void ShowLog::AddMacroEvent(const std::shared_ptr<MacroEvent>& event) {
    if (!event) return;
    if (const CommandLineEvent* active = ActiveUsersNewestLine()) {
        // Set before StoreShown, which copies both into the slot. Without a line of the active
        // user the macro keeps the values it came with.
        event->State = active->State;
        event->TargetType = active->TargetType;
    }
    Write(event, StoreShown(event));
    ShownEntryAdded();
}

void ShowLog::AddTimeCodeEvent(const std::shared_ptr<TimeCodeEvent>& event) {
    if (event) StoreHidden(event);
}
