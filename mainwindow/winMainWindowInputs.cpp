// The window's inputs besides the console: MIDI time code, d3's section hints and the
// program's own OSC commands, over UDP and from the console.
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>

#include "console/ConsoleAddress.h"
#include "console/ZevrinCommands.h"
#include "cues/UICueStatusBar.h"
#include "log/ShowLog.h"
#include "mainwindow/winMainWindow.h"
#include "menus/MainMenuBar.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/Label.h"
#include "platform/Text.h"
#include "show/TimeCodeEvent.h"

namespace {

// The rate a start event records: drop-frame time code counts as 29, as the socket counts it.
double FrameRateOf(TimeCodeSocket::FrameRates rate) {
    switch (rate) {
        case TimeCodeSocket::FrameRates::Fps24:
            return 24;
        case TimeCodeSocket::FrameRates::Fps25:
            return 25;
        case TimeCodeSocket::FrameRates::Fps2997Drop:
            return 29;
        case TimeCodeSocket::FrameRates::Fps30:
            return 30;
    }
    return 0;
}

// The time-code source is chosen in the menu bar; LTC takes the check mark away.
bool UdpTimeCodeChosen() {
    const auto item = MainMenuBar::Shared()->FindItem("TimeCodeUDP");
    if (!item) throw platform::NilObjectException("no menu item TimeCodeUDP");
    return item->HasCheckMark();
}

// The view number of field 4, from lowest to 9. Only plain digits count ("3"; not "03", "+3",
// "3.0" or "2.5"), and a view number has one digit, so a longer field is refused before any
// conversion could overflow.
std::optional<std::int64_t> ViewNumber(std::string_view field, std::int64_t lowest) {
    if (field.size() != 1 || field[0] < '0' || field[0] > '9') return std::nullopt;
    const std::int64_t n = field[0] - '0';
    if (n < lowest) return std::nullopt;
    return n;
}

// Recalls or saves the view an own command names: nothing when field 3 is no view command,
// else whether the number passed and the view was recalled or saved.
std::optional<bool> RunViewCommand(winMainWindow& window, const ConsoleAddress& address) {
    if (address.FieldIs(3, "RecallView")) {
        const auto n = ViewNumber(address.Field(4), 0);
        if (n) window.RecallViewPositions(*n);
        return n.has_value();
    }
    if (address.FieldIs(3, "SaveView")) {
        // View 0 follows the window by itself; only the user's views 1 to 9 are saved on command.
        const auto n = ViewNumber(address.Field(4), 1);
        if (n) window.SaveViewPositionsFromCommand(*n);
        return n.has_value();
    }
    return std::nullopt;
}

}  // namespace

void winMainWindow::TimeCode_TImeCode(int hours, int minutes, int seconds, int frames,
                                      int /*framesPerSecond*/,
                                      TimeCodeSocket::FrameRates frameRate) {
    if (!UdpTimeCodeChosen()) {
        // Listens again only at the next console connection with the check mark set.
        TimeCode().Close();
        return;
    }
    CueStatusBar().TimeCodeUpdate(hours, minutes, seconds, frames, frameRate);
    if (TimeCodeRunning) return;
    // Set first: a start that fails to log is not tried again within the same run.
    TimeCodeRunning = true;
    auto event =
        std::make_shared<TimeCodeEvent>(hours, minutes, seconds, frames, FrameRateOf(frameRate));
    event->Start = true;
    Log().AddTimeCodeEvent(event);
}

void winMainWindow::TimeCode_TimedOut() {
    TimeCodeRunning = false;
    CueStatusBar().TimeCodeTimeout();
    const TimeCodeSocket& socket = TimeCode();
    auto event = std::make_shared<TimeCodeEvent>(socket.Hours, socket.Minutes, socket.Seconds,
                                                 socket.Frames, socket.FramesPerSecond);
    // The time-out comes TimeOutFrames frame periods after the last frame: the stop is dated
    // back by as much. The rate is a public field, so a zero must never divide.
    if (event->EventTime && socket.FramesPerSecond > 0) {
        const double periodNs = 1e9 / socket.FramesPerSecond;
        const auto setBackNs = static_cast<std::int64_t>(
            std::trunc(static_cast<double>(socket.TimeOutFrames) * periodNs));
        event->EventTime =
            platform::DateTime::FromUtcNanoseconds(event->EventTime->UtcNanoseconds() - setBackNs);
    }
    event->Stop = true;
    Log().AddTimeCodeEvent(event);
}

void winMainWindow::D3_MethodInvoked(const std::string& address,
                                     const std::vector<ObrelOSC::OSCParameter>& parameters,
                                     const std::string& /*remoteAddress*/, std::int64_t /*port*/) {
    if (!platform::EqualsIgnoringAsciiCase(address, "/d3/showcontrol/sectionhint")) return;
    if (parameters.empty()) return;
    CueStatusBar().LabelD3SectionHint()->SetText(parameters.front().StringValue());
}

void winMainWindow::GenericOSC_MethodInvoked(const std::string& address,
                                             const std::vector<ObrelOSC::OSCParameter>& parameters,
                                             const std::string& /*remoteAddress*/,
                                             std::int64_t /*port*/) {
    const ConsoleAddress fields(address);
    if (!fields.FieldIs(2, "Zevrin")) return;
    // A view command goes no further, whether or not its number passed.
    if (RunViewCommand(*this, fields).has_value()) return;
    HandleZevrinCommand(address, parameters);
}

bool winMainWindow::SocketEOS_ZevrinCommand(
    const std::string& address, const std::vector<ObrelOSC::OSCParameter>& /*parameters*/) {
    // The link raises this only for addresses whose field 2 is "Zevrin".
    return RunViewCommand(*this, ConsoleAddress(address)).value_or(false);
}
