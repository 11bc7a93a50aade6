#include "log/ShowLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <charconv>
#include <string>
#include <string_view>

#include "log/LogFileWriter.h"
#include "platform/Guard.h"
#include "platform/Text.h"
#include "show/CommandLineEvent.h"
#include "show/ConnectionEvent.h"
#include "show/ContextChangeEvent.h"
#include "show/CueEvent.h"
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
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
    }
    return out;
}

// The text after the second colon, trimmed.
std::string_view Remainder(std::string_view command) {
    const std::size_t first = command.find(':');
    if (first == std::string_view::npos) return {};
    const std::size_t second = command.find(':', first + 1);
    if (second == std::string_view::npos) return {};
    return platform::TrimBlanks(command.substr(second + 1));
}

// Posted by the first write of a turn, ahead of everything of lower priority: the turn's lines
// reach the disk before its redraws and its painting.
const QEvent::Type kWriteEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

LogWriteRecovery::Writer DefaultWriter(LogWriteRecovery::Writer writer) {
    if (writer) return writer;
    return [](std::span<const LogEvent* const> events) { LogFileWriter::WriteLogs(events); };
}

}  // namespace

ShowLog::ShowLog(LogWriteRecovery::Writer writer)
    : EventList(std::make_shared<LogEventList>()), writes_(DefaultWriter(std::move(writer))) {}

ShowLog::~ShowLog() {
    platform::Guard([this] { WriteWaiting(); });
}

void ShowLog::WriteSoon() {
    if (writePosted_) return;
    writePosted_ = true;
    QCoreApplication::postEvent(this, new QEvent(kWriteEvent), Qt::HighEventPriority);
}

void ShowLog::WriteWaiting() {
    if (waitingWrites_.empty()) return;
    std::vector<std::shared_ptr<LogEvent>> batch;
    batch.swap(waitingWrites_);
    writes_.Write(batch);
}

bool ShowLog::event(QEvent* event) {
    if (event->type() != kWriteEvent) return QObject::event(event);
    writePosted_ = false;
    platform::Guard([this] { WriteWaiting(); });
    return true;
}

bool ShowLog::IsSelectionOnly(const CommandLineEvent& line) const {
    const char* prefix = SelectionPrefix(line.TargetType);
    if (!prefix) return false;
    const std::string_view remainder = Remainder(line.Command);
    if (platform::EqualsIgnoringCase(remainder, prefix + PlainNumber(line.TargetID) + " #"))
        return true;
    // The console writes a cue's own form ("Cue 2/5") there too.
    return line.TargetType == ConsoleTarget::Cue &&
           platform::EqualsIgnoringCase(CollapseDoubleBlanks(remainder),
                                        CollapseDoubleBlanks(line.Context) + " #");
}

const CommandLineEvent* ShowLog::ActiveUsersNewestLine() const {
    const auto found = newestLineOfUser_.find(ActiveUserID);
    return found == newestLineOfUser_.end() ? nullptr : found->second.get();
}

void ShowLog::StoreShown(const std::shared_ptr<LogEvent>& entry) {
    entry->Top = contentHeight_;
    EventList->LogEvents.push_back(entry);
    shown_.push_back(entry);
    contentHeight_ += entry->Height;
}

void ShowLog::StoreHidden(const std::shared_ptr<LogEvent>& entry) {
    entry->Top = -100;
    entry->Height = 0;
    EventList->LogEvents.push_back(entry);
    Write(entry);
}

void ShowLog::Write(const std::shared_ptr<LogEvent>& entry) {
    waitingWrites_.push_back(entry);
    WriteSoon();
}

void ShowLog::WriteRecordOnly(const std::shared_ptr<LogEvent>& event) {
    if (event) Write(event);
}

void ShowLog::AddCommandLineEvent(const std::shared_ptr<CommandLineEvent>& event) {
    if (!event) return;
    if (suppressContextChangeOnly && IsSelectionOnly(*event)) return;

    const CommandLineEvent* active = ActiveUsersNewestLine();
    if (event->UserID == ActiveUserID) {
        if (event->TargetType != ConsoleTarget::None) {
            // The active user's newest line decides; without one, a header only opens a log
            // that holds no command line at all.
            const bool header = active ? active->TargetType != event->TargetType ||
                                             active->TargetID != event->TargetID
                                       : !anyCommandLine_;
            if (header) StoreShown(std::make_shared<ContextChangeEvent>(event.get()));
        }
    } else if (active) {
        event->StateOverride = active->State;
        event->TargetOverride = active->TargetType;
    }

    newestLineOfUser_[event->UserID] = event;
    anyCommandLine_ = true;
    StoreShown(event);
    Write(event);
    ShownEntryAdded();
}

void ShowLog::AddConnectionEvent(const std::shared_ptr<ConnectionEvent>& event) {
    if (!event) return;
    StoreShown(event);
    Write(event);
    ShownEntryAdded();
}

void ShowLog::AddCueEvent(const std::shared_ptr<CueEvent>& event) {
    if (event) StoreHidden(event);
}

void ShowLog::AddMacroEvent(const std::shared_ptr<MacroEvent>& event) {
    if (!event) return;
    if (const CommandLineEvent* active = ActiveUsersNewestLine()) {
        event->State = active->State;
        event->TargetType = active->TargetType;
    }
    StoreShown(event);
    Write(event);
    ShownEntryAdded();
}

void ShowLog::AddTimeCodeEvent(const std::shared_ptr<TimeCodeEvent>& event) {
    if (event) StoreHidden(event);
}
