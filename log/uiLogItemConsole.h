#pragma once
// The row of one console command line: state bar, time stamp, second state bar, target bar,
// the leader (the text up to its second colon) and the command, with the user at the right.
// Coloured by the console's Live or Blind state; other users' lines stand in italics on a
// darker background. The row keeps no pointer to its event: it reads the event when it is
// built, and again when the list hands it another event.
#include <optional>
#include <string>
#include <string_view>

#include "log/uiLogItem.h"
#include "platform/DateTime.h"
#include "platform/Label.h"
#include "platform/Rectangle.h"
#include "show/EOS.h"

class CommandLineEvent;

class uiLogItemConsole : public uiLogItem {
public:
    // Without an event the row keeps its controls as built. The time stamp follows the pattern
    // with the locale's names.
    uiLogItemConsole(const CommandLineEvent* event, UILogList* list,
                     const std::string& timeStampFormat, const platform::DateTime::Names& names);

    platform::Rectangle* indicatorTargetType() const { return indicatorTargetType_; }
    platform::Label* CommandLabel() const { return commandLabel_; }
    platform::Label* Leader() const { return leader_; }
    platform::Rectangle* indicatorState2() const { return indicatorState2_; }
    platform::Rectangle* indicatorState1() const { return indicatorState1_; }
    platform::Label* TimeStampLabel() const { return timeStampLabel_; }
    platform::Label* UserLabel() const { return userLabel_; }

    // Nothing reads it; kept apart from Qt's minimum width, which would stop the list
    // narrowing the row.
    int MinimumWidth = 0;

    // Shows another event, exactly as a row built for it would: the list reuses the rows that
    // leave its band instead of building one for every line of a busy console.
    void Bind(const CommandLineEvent& event, UILogList* list, const std::string& timeStampFormat,
              const platform::DateTime::Names& names);

    bool Reusable() const override { return true; }

    void SetCommand(std::string_view text);
    void SetIndicatorState(EOS::ConsoleState state);
    void SetTargetType(EOS::ConsoleTarget target);
    void SetTimeStampValue(const std::string& text);

protected:
    void UpdateTimeStampVisibility(bool visible) override;

private:
    void PlaceCommand();

    // What the time-stamp column was last laid out for.
    struct ColumnLayout {
        bool visible = false;
        int minimumWidth = -1, width = -1, rowWidth = -1, leaderWidth = -1;
        bool operator==(const ColumnLayout&) const = default;
    };
    std::optional<ColumnLayout> laidOut_;

    platform::Rectangle* indicatorTargetType_;
    platform::Label* commandLabel_;
    platform::Label* leader_;
    platform::Rectangle* indicatorState2_;
    platform::Rectangle* indicatorState1_;
    platform::Label* timeStampLabel_;
    platform::Label* userLabel_;
};
