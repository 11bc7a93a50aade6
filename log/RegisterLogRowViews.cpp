/*
 * Makes the widgets that show log events, one method per kind of event, behind the
 * LogRowViewFactory interface. The factory holds the time format and the locale's date names and
 * passes them to the rows that take them, while target headers and connection rows are built from
 * their event's values alone.
 */
#include "log/RegisterLogRowViews.h"

#include <QLocale>

#include "log/UILogList.h"
#include "log/uiLogItemConnectionEvent.h"
#include "log/uiLogItemConsole.h"
#include "log/uiLogItemMacro.h"
#include "log/uiLogItemTargetHeader.h"
#include "platform/DateTimeNames.h"
#include "show/LogRowViews.h"

namespace {

class LogRowViews : public LogRowViewFactory {
public:
    explicit LogRowViews(std::string timeStampFormat)
        : timeStampFormat_(std::move(timeStampFormat)),
          names_(platform::DateTimeNames(QLocale::system())) {}

    std::shared_ptr<LogRowView> MakeConsoleRow(CommandLineEvent& event, UILogList* list) override {
        if (list) {
            // A free row of the list is bound to the new event with the same format and names a
            // new row would get. Without a list, or with no row free, a new one is made below.
            if (auto* row = list->TakeFreeRow<uiLogItemConsole>()) {
                row->Bind(event, list, timeStampFormat_, names_);
                return MakeRowHandle(row);
            }
        }
        return MakeRowHandle(new uiLogItemConsole(&event, list, timeStampFormat_, names_));
    }
    std::shared_ptr<LogRowView> MakeTargetHeaderRow(ContextChangeEvent& event) override {
        return MakeRowHandle(new uiLogItemTargetHeader(&event));
    }
    std::shared_ptr<LogRowView> MakeMacroRow(MacroEvent& event) override {
        return MakeRowHandle(new uiLogItemMacro(&event, names_));
    }
    std::shared_ptr<LogRowView> MakeConnectionRow(const std::string& value, bool error,
                                                  bool success) override {
        return MakeRowHandle(new uiLogItemConnectionEvent(value, error, success));
    }

private:
    std::string timeStampFormat_;
    platform::DateTime::Names names_;  // the user's locale, read once
};

}  // namespace

std::shared_ptr<LogRowViewFactory> MakeLogRowViews(const std::string& timeStampFormat) {
    return std::make_shared<LogRowViews>(timeStampFormat);
}
