/*
 * Runs a small popover that edits the console connection settings and applies them. The
 * constructor builds the controls with starting values, which Event_Opening replaces with the
 * stored preferences. Pressing Connect parses the fields, passes the user to the registered host,
 * sets up and connects the host's link, then saves the preferences and closes. Cancel and
 * deactivation close without saving, so the next opening overwrites any edits. A host must be
 * registered by the time Connect is pressed.
 */
#include "popovers/winConsoleConnect.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "console/EOSOSC.h"
#include "platform/Anchors.h"
#include "platform/Appearance.h"
#include "platform/ConnectionWindowParts.h"
#include "platform/Drawing.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "popovers/ConsoleConnectHost.h"
#include "prefs/Preferences.h"

using platform::Anchors;
using namespace platform;

namespace {

// The text's leading number truncated toward zero: blanks skipped, an optional sign, digits
// (a fraction after them only truncated away), 0 when no number leads. Beyond the 64-bit range
// it saturates rather than fail.
std::int64_t LeadingWholeNumber(std::string_view text) {
    // The index only moves forward: past blanks, past at most one sign, then over digits. A second
    // sign, or a blank after the sign, ends the digit loop at once, so "- 5" gives 0.
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // Gathered as a negative number, whose range reaches one further.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool saturated = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        // Tests for overflow before multiplying, since signed overflow is undefined. The division
        // truncates toward zero, which keeps the bound exact: with value at -922337203685477580, a
        // digit 8 passes and lands on kMin, while a digit 9 saturates. Once saturated, further
        // digits are skipped.
        if (saturated || value < (kMin + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated) return negative ? kMin : std::numeric_limits<std::int64_t>::max();
    if (negative) return value;
    // kMin has no positive counterpart, so an unsigned 9223372036854775808 becomes the maximum
    // instead of overflowing on negation.
    return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

}  // namespace

winConsoleConnect::winConsoleConnect() {
    // The frame, then the controls in creation order, which is also the tab order.
    WindowBorder = platform::BuildConnectionFrame(*this, 300, 180, 18);

    Label1 = MakeLabel(WindowBorder, QStringLiteral("Console IP:"));
    PlaceInBorder(Label1, 21, 21, 75, 20, Anchors::LockLeft | Anchors::LockTop);

    btnConnect = new QPushButton(QStringLiteral("Connect"), WindowBorder);
    PlaceInBorder(btnConnect, 199, 139, 80, 20, Anchors::LockRight | Anchors::LockBottom);
    SetDefaultButton(btnConnect);
    connect(btnConnect, &QPushButton::clicked,
            [this] { platform::Guard([this] { btnConnect_Pressed(); }); });

    btnCancel = new QPushButton(QStringLiteral("Cancel"), WindowBorder);
    PlaceInBorder(btnCancel, 107, 139, 80, 20, Anchors::LockRight | Anchors::LockBottom);
    SetCancelButton(btnCancel);
    connect(btnCancel, &QPushButton::clicked,
            [this] { platform::Guard([this] { btnCancel_Pressed(); }); });

    ConsoleIP = MakeTextField(WindowBorder, QStringLiteral("127.0.0.1"),
                              QStringLiteral("10.101.91.101"), Qt::AlignHCenter);
    PlaceInBorder(ConsoleIP, 115, 21, 164, 22, Anchors::LockLeft | Anchors::LockTop);

    Label2 = MakeLabel(WindowBorder, QStringLiteral("Initial UserID:"));
    PlaceInBorder(Label2, 21, 53, 82, 20, Anchors::LockLeft | Anchors::LockTop);

    ConsoleUser =
        MakeTextField(WindowBorder, QStringLiteral("6"), QStringLiteral("1"), Qt::AlignHCenter);
    PlaceInBorder(ConsoleUser, 115, 53, 164, 22,
                  Anchors::LockLeft | Anchors::LockTop | Anchors::LockRight);

    TCPFormat = new platform::RadioGroup(WindowBorder);
    // The order of the items matters: Event_Opening and btnConnect_Pressed both take index 0 as
    // PLH and index 1 as SLIP.
    TCPFormat->SetItems(QStringLiteral("TCP v1.0 PLH\rTCP v1.1 SLIP"));
    TCPFormat->SetSelectedIndex(1);
    PlaceInBorder(TCPFormat, 115, 87, 164, 45,
                  Anchors::LockLeft | Anchors::LockTop | Anchors::LockRight);

    Label3 = MakeLabel(WindowBorder, QStringLiteral("OSC Format:"));
    PlaceInBorder(Label3, 21, 85, 82, 20, Anchors::LockLeft | Anchors::LockTop);

    // Typing goes to the address first.
    ConsoleIP->setFocus();
}

winConsoleConnect* winConsoleConnect::Instance() {
    return platform::Popover::Instance<winConsoleConnect>();
}

void winConsoleConnect::Event_Opening() {
    if (const platform::Appearance* look = platform::DarkMode()) look->ApplyTo(*this);
    Preferences& prefs = RequirePrefs();
    ConsoleIP->setText(QString::fromStdString(prefs.EOSIP));
    ConsoleUser->setText(QString::number(prefs.EOSUser));
    TCPFormat->SetSelectedIndex(prefs.EOSUseSLIP ? 1 : 0);
}

void winConsoleConnect::btnConnect_Pressed() {
    ConsoleConnectHost* host = ConsoleConnectHost::Registered.Get();
    // Thrown before any field is read or setting changed, so without a host the link and
    // preferences stay as they were and the window is not closed here.
    if (!host) throw platform::NilObjectException("no main window");
    const std::string address = ConsoleIP->text().toStdString();
    const std::string userText = ConsoleUser->text().toStdString();
    const std::int64_t user = LeadingWholeNumber(userText);
    const bool useSLIP = TCPFormat->SelectedIndex() != 0;

    // Only an empty field means "no user"; blanks or letters give 0.
    host->SetActiveUserID(userText.empty() ? -1 : user);

    // A live or connecting link needs no close first: connecting again drops the old
    // connection and its half-read packets.
    EOSOSC& link = host->SocketEOS();
    link.UseSLIP = useSLIP;
    link.Port = kConsolePort;
    link.Address = address;
    link.Connect();

    // Reached only if Connect returns normally; an exception from it would leave the stored
    // preferences unchanged and skip the Close below.
    Preferences& prefs = RequirePrefs();
    prefs.EOSIP = address;
    prefs.EOSUser = user;
    prefs.EOSUseSLIP = useSLIP;
    prefs.Save();

    Close();
}

void winConsoleConnect::btnCancel_Pressed() { Close(); }

void winConsoleConnect::Event_Deactivated() { Close(); }
