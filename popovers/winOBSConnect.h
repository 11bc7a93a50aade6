#pragma once
// The popover in which the user sets the address, port and password of OBS's WebSocket server
// and connects the application's OBS link. It opens filled from the preferences and the
// keychain, and says why the last connection failed; only Connect applies and stores anything,
// and only once the address and port make sense. The password goes to the keychain, or stays in
// memory until the program quits when there is none: never into a file of ours.
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "platform/Label.h"
#include "platform/Popover.h"
#include "platform/Rectangle.h"

class winOBSConnect final : public platform::Popover {
public:
    static constexpr const char* kPasswordKey = "OBSPassword";
    static constexpr const char* kBadPortText = "OBS Port must be a whole number from 1 to 65535.";
    static constexpr const char* kNoAddressText = "Enter the address of the computer running OBS.";
    static constexpr const char* kNoKeychainText =
        "No keychain available: the password is kept until Zevrin quits.";

    winOBSConnect();

    // The open popover, or a new one.
    static winOBSConnect* Instance();
    // Forgets the password kept in memory for want of a keychain.
    static void ForgetKeptPassword();

    platform::Rectangle* WindowBorder;
    platform::Label* Label1;
    QPushButton* btnConnect;
    QPushButton* btnCancel;
    QLineEdit* OBSIP;
    platform::Label* Label2;
    QLineEdit* OBSPort;
    platform::Label* Label3;
    QLineEdit* OBSPassword;
    // Why the last connection failed, or what Connect could not accept.
    platform::Label* Status;

    void btnConnect_Pressed();
    void btnCancel_Pressed();
    void Event_Deactivated() override;
    void Event_Opening() override;

private:
    void ShowStatus();
    // Puts text on the status line, which shows it whole.
    void SetStatusText(const QString& text);
    // Shows text on the status line and selects the field to mend.
    void Refuse(const char* text, QLineEdit* field);

    std::string failureText_;
    bool noKeychain_ = false;
    bool passwordTyped_ = false;
    // A message box of ours is open: losing activation to it is not leaving.
    bool showingBox_ = false;
};
