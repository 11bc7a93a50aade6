#pragma once
// The popover in which the user sets the console's address, the user number the main window
// follows and the OSC framing, and connects the console link. It opens filled from the
// preferences; only Connect applies and stores anything.
#include <QLineEdit>
#include <QPushButton>

#include "platform/Label.h"
#include "platform/Popover.h"
#include "platform/RadioGroup.h"
#include "platform/Rectangle.h"

class winConsoleConnect final : public platform::Popover {
public:
    // The console's OSC port; fixed, never shown or stored.
    static constexpr int kConsolePort = 3032;

    winConsoleConnect();

    // The open popover, or a new one.
    static winConsoleConnect* Instance();

    platform::Rectangle* WindowBorder;
    platform::Label* Label1;
    QPushButton* btnConnect;
    QPushButton* btnCancel;
    QLineEdit* ConsoleIP;
    platform::Label* Label2;
    QLineEdit* ConsoleUser;
    // 0: length prefix, 1: SLIP.
    platform::RadioGroup* TCPFormat;
    platform::Label* Label3;

    void btnConnect_Pressed();
    void btnCancel_Pressed();
    void Event_Deactivated() override;
    void Event_Opening() override;
};
