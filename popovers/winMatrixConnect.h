#pragma once
// The small window that keeps a video router's address and name, each in a text file of its
// own in the Preferences folder. It only stores: Connect opens no connection. It closes when it
// loses focus; a file that cannot be saved keeps it open with a line that says so.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <optional>

#include "platform/Label.h"
#include "platform/Popover.h"
#include "platform/Rectangle.h"

class winMatrixConnect final : public platform::Popover {
public:
    static constexpr const char* kAddressFileName = "com.obrelworks.zevrin.matrix.ip.txt";
    static constexpr const char* kNameFileName = "com.obrelworks.zevrin.matrix.name.txt";
    // A larger file, or anything but a regular file, is not one we wrote: it counts as
    // unreadable.
    static constexpr qint64 kMaxFileBytes = 64 * 1024;

    winMatrixConnect();

    // The open window, or a new one.
    static winMatrixConnect* Instance();

    platform::Rectangle* WindowBorder;
    platform::Label* Label1;
    QPushButton* btnConnect;
    QPushButton* btnCancel;
    QLineEdit* ConsoleIP;
    platform::Label* Label2;
    QLineEdit* ConsoleUser;
    platform::Label* Label3;
    // Why the last Connect could not save, elided; the full reason is its tooltip.
    QLabel* Status;

    void btnConnect_Pressed();
    // What the writer told of the two files.
    void Saved(const std::optional<QString>& addressFailure,
               const std::optional<QString>& nameFailure);
    void btnCancel_Pressed();
    void Event_Deactivated() override;
    void Event_Opening() override;
};
