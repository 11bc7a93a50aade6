/*
 * Lets the user edit where and how to reach OBS, then restarts the link with those values and
 * stores them. Opening fills the fields from the preferences and from any password kept in memory,
 * then asks the keychain, whose answer arrives later and may replace that password. Connect checks
 * the input first and changes nothing until it is acceptable; then it sets the password,
 * reconnects, and saves the preferences and the password. The keychain callbacks and the message
 * box can outlast the popover, so code that runs after them works on copies or checks a guarded
 * pointer first.
 */
#include "popovers/winOBSConnect.h"

#include <QPointer>
#include <limits>
#include <optional>

#include "obs/AppOBS.h"
#include "obs/OBSSocket.h"
#include "platform/Anchors.h"
#include "platform/Appearance.h"
#include "platform/ConnectionWindowParts.h"
#include "platform/Dialogs.h"
#include "platform/Drawing.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/Keychain.h"
#include "prefs/Preferences.h"
#include "websocket/WebSocketException.h"

using platform::Anchors;
using platform::MakeLabel;
using platform::PlaceInBorder;

namespace {

// The layout at its smallest: the status line ends at 115 + 34 = 149, just above the buttons at
// 155, which end 21 short of 196. FitStatusLine is given both heights, so they must change
// together with the positions in the constructor.
constexpr int kDesignHeight = 196;
constexpr int kStatusDesignHeight = 34;

// Without a keychain the password lives here until the program quits.
std::optional<std::string>& KeptPassword() {
    // Static, so the value outlives each popover and the next one to open can fill its field from
    // it.
    static std::optional<std::string> kept;
    return kept;
}

// A port as the user typed it, blanks trimmed: digits only, 1 to 65535.
std::optional<int> WholePort(const QString& text) {
    // Five characters at most, so the sum below cannot exceed 99999 and cannot overflow an int.
    if (text.isEmpty() || text.size() > 5) return std::nullopt;
    int port = 0;
    for (QChar c : text) {
        // Signs, points and inner blanks are refused here. "4455" builds up as 4, 44, 445, 4455.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        port = port * 10 + (c.unicode() - '0');
    }
    // Catches what the length lets through, such as "0" or "70000".
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

OBSSocket& RequireOBS() {
    OBSSocket* link = AppOBS();
    if (!link) throw platform::NilObjectException("no OBS link");
    return *link;
}

// Keeps the password where the user will find it next time; the answer may come after the
// popover has gone, so it touches nothing of the popover's.
void StorePassword(const std::string& password) {
    auto& keychain = platform::Keychain::Get();
    // Captures the password by value, since the answer may come after the caller's string is gone.
    // Any result but Ok keeps it in memory; Ok clears the memory copy, so an outdated one cannot
    // linger beside the keychain's.
    const auto keepUnlessStored = [password](platform::Keychain::Result result) {
        if (result == platform::Keychain::Result::Ok) {
            KeptPassword().reset();
        } else {
            KeptPassword() = password;
        }
    };
    if (password.empty()) {
        // An empty password removes the entry rather than storing an empty one.
        keychain.Delete(winOBSConnect::kPasswordKey, keepUnlessStored);
    } else {
        keychain.Write(winOBSConnect::kPasswordKey, password, keepUnlessStored);
    }
}

}  // namespace

winOBSConnect::winOBSConnect() {
    // The frame, then the controls in creation order, which is also the tab order.
    WindowBorder = platform::BuildConnectionFrame(*this, 308, kDesignHeight, 16);

    Label1 = MakeLabel(WindowBorder, QStringLiteral("OBS IP:"));
    PlaceInBorder(Label1, 21, 21, 75, 20, Anchors::LockLeft | Anchors::LockTop);

    btnConnect = new QPushButton(QStringLiteral("Connect"), WindowBorder);
    PlaceInBorder(btnConnect, 207, 155, 80, 20, Anchors::LockRight | Anchors::LockBottom);
    SetDefaultButton(btnConnect);
    connect(btnConnect, &QPushButton::clicked,
            [this] { platform::Guard([this] { btnConnect_Pressed(); }); });

    btnCancel = new QPushButton(QStringLiteral("Cancel"), WindowBorder);
    PlaceInBorder(btnCancel, 115, 155, 80, 20, Anchors::LockRight | Anchors::LockBottom);
    SetCancelButton(btnCancel);
    connect(btnCancel, &QPushButton::clicked,
            [this] { platform::Guard([this] { btnCancel_Pressed(); }); });

    OBSIP = platform::MakeTextField(WindowBorder, QStringLiteral("127.0.0.1"),
                                    QStringLiteral("192.168.1.20"), Qt::AlignHCenter);
    PlaceInBorder(OBSIP, 115, 21, 172, 22, Anchors::LockLeft | Anchors::LockTop);

    Label2 = MakeLabel(WindowBorder, QStringLiteral("OBS Port:"));
    PlaceInBorder(Label2, 21, 53, 82, 20, Anchors::LockLeft | Anchors::LockTop);

    OBSPort = platform::MakeTextField(WindowBorder, QStringLiteral("4455"), QStringLiteral("1"),
                                      Qt::AlignHCenter);
    PlaceInBorder(OBSPort, 115, 53, 172, 22, Anchors::LockLeft | Anchors::LockTop);

    Label3 = MakeLabel(WindowBorder, QStringLiteral("Password:"));
    PlaceInBorder(Label3, 21, 85, 82, 20, Anchors::LockLeft | Anchors::LockTop);

    OBSPassword = platform::MakeTextField(WindowBorder, QString(), QString(), Qt::AlignHCenter);
    OBSPassword->setEchoMode(QLineEdit::Password);
    PlaceInBorder(OBSPassword, 115, 85, 172, 22, Anchors::LockLeft | Anchors::LockTop);
    // A keychain answer that comes late must not overwrite what the user typed.
    connect(OBSPassword, &QLineEdit::textEdited, [this] { passwordTyped_ = true; });

    Status = MakeLabel(WindowBorder, QString());
    Status->SetMultiline(true);
    PlaceInBorder(Status, 21, 115, 266, kStatusDesignHeight, Anchors::LockLeft | Anchors::LockTop);

    // Typing goes to the address first.
    OBSIP->setFocus();
}

winOBSConnect* winOBSConnect::Instance() { return platform::Popover::Instance<winOBSConnect>(); }

void winOBSConnect::ForgetKeptPassword() { KeptPassword().reset(); }

void winOBSConnect::Event_Opening() {
    if (const platform::Appearance* look = platform::DarkMode()) look->ApplyTo(*this);
    Preferences& prefs = RequirePrefs();
    OBSIP->setText(QString::fromStdString(prefs.OBSIP));
    OBSPort->setText(QString::number(prefs.OBSPort));
    if (const OBSSocket* link = AppOBS()) failureText_ = link->FailureReason();

    // Shown at once, before the keychain is asked; it stays if the keychain has no entry or cannot
    // be reached.
    if (KeptPassword()) OBSPassword->setText(QString::fromStdString(*KeptPassword()));
    ShowStatus();
    QPointer<winOBSConnect> self(this);
    platform::Keychain::Get().Read(
        kPasswordKey, [self](platform::Keychain::Result result, const std::string& password) {
            // The popover may have been destroyed, or closed but not yet destroyed; either way
            // there is nothing left to fill.
            if (!self || self->IsClosed()) return;
            switch (result) {
                case platform::Keychain::Result::Ok:
                    // The flag is set by textEdited, which Qt emits for the user's edits but not
                    // for setText, so filling in the kept password above does not block this.
                    if (!self->passwordTyped_) {
                        self->OBSPassword->setText(QString::fromStdString(password));
                    }
                    break;
                case platform::Keychain::Result::NotFound:
                    break;
                case platform::Keychain::Result::Unavailable:
                    self->noKeychain_ = true;
                    self->ShowStatus();
                    break;
            }
        });
}

void winOBSConnect::ShowStatus() {
    std::string text = failureText_;
    // The note goes on a line of its own below a failure reason, or stands alone when there is
    // none.
    if (noKeychain_) text += (text.empty() ? "" : "\n") + std::string(kNoKeychainText);
    SetStatusText(QString::fromStdString(text));
}

void winOBSConnect::SetStatusText(const QString& text) {
    Status->SetText(text);
    // Must follow SetText, because the fit depends on the new text.
    platform::FitStatusLine(*this, Status, kStatusDesignHeight, kDesignHeight);
}

void winOBSConnect::Refuse(const char* text, QLineEdit* field) {
    // Goes past ShowStatus and leaves failureText_ as it was, so the refusal is shown in place of
    // the earlier failure, not added to it.
    SetStatusText(QString::fromUtf8(text));
    field->setFocus();
    field->selectAll();
}

void winOBSConnect::btnConnect_Pressed() {
    // Everything is read before anything can take the window away.
    const QString addressText = OBSIP->text().trimmed();
    const QString portText = OBSPort->text().trimmed();
    // Not trimmed, unlike the other two: blanks can be part of a password.
    const std::string password = OBSPassword->text().toStdString();

    if (addressText.isEmpty()) return Refuse(kNoAddressText, OBSIP);
    const std::optional<int> port = WholePort(portText);
    if (!port) return Refuse(kBadPortText, OBSPort);
    const std::string address = addressText.toStdString();

    // Both lookups throw when nothing is registered, so they come before the first change to the
    // link or the settings.
    OBSSocket& link = RequireOBS();
    Preferences& prefs = RequirePrefs();

    // Set before Connect, so the new connection finds the new password.
    link.SetPassword(password);
    // A fresh start whatever the state: no close frame, so nothing waits for the old server.
    if (link.IsConnected()) link.Close();
    QPointer<winOBSConnect> self(this);
    try {
        link.Connect("ws://" + address + ":" + portText.toStdString());
    } catch (const ModWebSocket::WebSocketException& error) {
        // Raised before the box opens, because the box takes activation from the popover and
        // Event_Deactivated would otherwise close it.
        showingBox_ = true;
        platform::Dialogs::MessageBox(error.what());
        // The popover may have been destroyed while the box was open; its members may be touched
        // only if it is still there. Afterwards the values are stored even though connecting
        // failed.
        if (self) showingBox_ = false;
    }

    // What was read above is stored even should the window be gone by now.
    prefs.OBSIP = address;
    prefs.OBSPort = *port;
    prefs.Save();
    StorePassword(password);

    // From the message box on, only locals and the preferences are used; this is the one step that
    // needs the popover itself.
    if (self) Close();
}

void winOBSConnect::btnCancel_Pressed() { Close(); }

void winOBSConnect::Event_Deactivated() {
    if (showingBox_) return;
    Close();
}
