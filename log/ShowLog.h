#pragma once
// The show's event log: every log event of the run in order of arrival, the rules by which an
// event enters it (which command lines are dropped, where target headers go, what other users'
// lines and macros borrow from the active user), and the writing of every stored event to the
// hourly log files. It knows no view: it lays the shown entries out one below the other (their
// Top and the ContentHeight) and raises ShownEntryAdded; a view places rows for them.
//
// An add stores its event at once and leaves the write to the end of the turn of the event loop:
// the first add of a turn posts one write ahead of everything of lower priority, so a busy
// console costs one write (one flush to the disk) a turn however many events arrive, and the
// turn's lines reach the disk before its redraws and painting. A line that cannot be written is
// kept and written with a later one (LogWriteRecovery); the log writes what still waits when it
// goes.
#include <QObject>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "log/LogWriteRecovery.h"
#include "platform/Event.h"
#include "show/LogEventList.h"

class CommandLineEvent;
class ConnectionEvent;
class CueEvent;
class MacroEvent;
class TimeCodeEvent;

class ShowLog : public QObject {
public:
    // The default writer writes the hourly log files.
    explicit ShowLog(LogWriteRecovery::Writer writer = {});
    ~ShowLog() override;
    ShowLog(const ShowLog&) = delete;
    ShowLog& operator=(const ShowLog&) = delete;

    // The console user whose command lines count as the active user's.
    std::int64_t ActiveUserID = 6;
    // Drop command lines that only select a target.
    bool suppressContextChangeOnly = true;
    // Every event of the run in order of arrival, target headers included. Read it freely;
    // only the adding operations append to it.
    std::shared_ptr<LogEventList> EventList;

    // Raised after an entry with a row (command line, macro, connection; a header comes with
    // its line) is stored; its Top and the ContentHeight are set by then.
    platform::Event<void()> ShownEntryAdded;

    // The Top of the next shown entry: the Heights of all shown entries added up.
    std::int64_t ContentHeight() const { return contentHeight_; }
    // The shown entries in Top order (Tops only grow, so arrival order is Top order).
    std::size_t ShownCount() const { return shown_.size(); }
    std::int64_t TopOf(std::size_t position) const { return shown_.at(position)->Top; }
    std::shared_ptr<LogEvent> ShownEntry(std::size_t position) const { return shown_.at(position); }

    // Each ignores a null event.
    void AddCommandLineEvent(const std::shared_ptr<CommandLineEvent>& event);
    void AddConnectionEvent(const std::shared_ptr<ConnectionEvent>& event);
    void AddCueEvent(const std::shared_ptr<CueEvent>& event);
    void AddMacroEvent(const std::shared_ptr<MacroEvent>& event);
    void AddTimeCodeEvent(const std::shared_ptr<TimeCodeEvent>& event);
    // Writes the event's line to the hour file, kept through a failure like the others, without
    // a place in EventList. Ignores a null event.
    void WriteRecordOnly(const std::shared_ptr<LogEvent>& event);

    // Stored events whose line waits for the end of the turn.
    std::size_t WaitingLogLines() const { return waitingWrites_.size(); }
    // Writes the lines waiting for the end of the turn now.
    void WriteWaiting();
    // Events whose line is waiting for the hour file to be writable again.
    std::size_t KeptLogLines() const { return writes_.KeptCount(); }
    // One last attempt at the kept lines, and the lines of this turn, as the program quits; how
    // many still could not be written.
    std::size_t WriteKeptLogLines() {
        WriteWaiting();
        return writes_.WriteKept();
    }

protected:
    bool event(QEvent* event) override;

private:
    void StoreShown(const std::shared_ptr<LogEvent>& entry);
    void StoreHidden(const std::shared_ptr<LogEvent>& entry);
    void Write(const std::shared_ptr<LogEvent>& entry);
    bool IsSelectionOnly(const CommandLineEvent& line) const;
    const CommandLineEvent* ActiveUsersNewestLine() const;
    void WriteSoon();

    LogWriteRecovery writes_;
    std::int64_t contentHeight_ = 0;
    // Beside EventList, so that no add and no redraw walks the whole log: the shown entries in
    // Top order, the newest stored command line of each user, and whether any is stored.
    std::vector<std::shared_ptr<LogEvent>> shown_;
    std::unordered_map<std::int64_t, std::shared_ptr<CommandLineEvent>> newestLineOfUser_;
    bool anyCommandLine_ = false;

    bool writePosted_ = false;
    std::vector<std::shared_ptr<LogEvent>> waitingWrites_;
};
