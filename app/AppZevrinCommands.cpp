// The program's own OSC commands. The address and the arguments come from the network: the
// name a command carries is compared in memory only and never reaches a shell, a process, a
// path or a format string.
#include <QString>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "app/App.h"
#include "console/ConsoleAddress.h"
#include "platform/RunningApplications.h"

namespace {

bool IsOneOf(const ConsoleAddress& address, std::initializer_list<std::string_view> words) {
    for (std::string_view word : words) {
        if (address.FieldIs(3, word)) return true;
    }
    return false;
}

// The name a command carries: a fourth field when the address has exactly four (empty or
// not), otherwise the first argument's text.
std::optional<std::string> CommandName(const ConsoleAddress& address,
                                       const std::vector<ObrelOSC::OSCParameter>& arguments) {
    if (address.FieldCount() == 4) return std::string(address.Field(4));
    if (!arguments.empty()) return arguments.front().StringValue();
    return std::nullopt;
}

QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void App::HandleZevrinCommand(const std::string& address,
                              const std::vector<ObrelOSC::OSCParameter>& arguments) {
    const ConsoleAddress fields(address);
    if (!fields.FieldIs(2, "zevrin")) return;
    // With no OBS link yet there is nobody to send a recording request to.
    OBSRecordControl* obs = obs_.get();
    if (IsOneOf(fields, {"StartRecord", "StartRecording"})) {
        if (obs) obs->StartRecord();
    } else if (IsOneOf(fields, {"PauseRecord", "PauseRecording"})) {
        if (obs) obs->PauseRecord();
    } else if (IsOneOf(fields, {"ResumeRecord", "ResumeRecording"})) {
        if (obs) obs->ResumeRecord();
    } else if (IsOneOf(fields, {"StopRecord", "StopRecording"})) {
        if (obs) obs->StopRecord();
    } else if (IsOneOf(fields, {"SplitRecording"})) {
        if (obs) obs->SplitRecording();
    } else if (IsOneOf(fields, {"CreateChapter"})) {
        // An empty name is a chapter too.
        const std::optional<std::string> name = CommandName(fields, arguments);
        if (name && obs) obs->CreateRecordChapter(*name);
    } else if (IsOneOf(fields, {"ShowApp"})) {
        const std::optional<std::string> name = CommandName(fields, arguments);
        if (name && !name->empty()) ShowApp(*name);
    }
}

void App::ShowApp(const std::string& name) {
    platform::RunningApplications& desktop = platform::RunningApplications::Current();
    if (!desktop.IsFrontProgram()) desktop.BringFrontWindowForward();

    const std::vector<platform::RunningApplication> running = desktop.Applications();
    const QString wanted = ToQString(name);
    // An exact name anywhere in the list wins over a containing one earlier in it.
    for (const auto& application : running) {
        if (application.Name.empty()) continue;
        if (ToQString(application.Name).compare(wanted, Qt::CaseInsensitive) == 0) {
            desktop.Activate(application);
            return;
        }
    }
    for (const auto& application : running) {
        if (application.Name.empty()) continue;
        if (ToQString(application.Name).contains(wanted, Qt::CaseInsensitive)) {
            desktop.Activate(application);
            return;
        }
    }
}
