#include "log/uiLogItemConsole.h"

#include "log/LogRowParts.h"
#include "log/UILogList.h"
#include "platform/Anchors.h"
#include "platform/Text.h"
#include "show/CommandLineEvent.h"

namespace {

using platform::Anchors;
using platform::Colour;

constexpr unsigned kLeftTop = Anchors::LockLeft | Anchors::LockTop;
constexpr Colour kAmber{0xC57300};
constexpr Colour kText{0xE3E1E4};
constexpr Colour kDimText{0x444444};

}  // namespace

uiLogItemConsole::uiLogItemConsole(const CommandLineEvent* event, UILogList* list,
                                   const std::string& timeStampFormat,
                                   const platform::DateTime::Names& names) {
    const Colour background{0x151515};
    SetBackgroundColor(background);
    resize(488, 22);
    indicatorTargetType_ =
        logrows::MakeRectangle(this, 107, 0, 5, 22, kLeftTop, background, Colour(0x000000));
    commandLabel_ =
        logrows::MakeLabel(this, 201, 0, 203, 20, kLeftTop | Anchors::LockRight, kText, 14);
    leader_ = logrows::MakeLabel(this, 118, 0, 122, 20, kLeftTop, kAmber, 14);
    indicatorState2_ =
        logrows::MakeRectangle(this, 100, 0, 5, 22, kLeftTop, kAmber, Colour(0x000000));
    indicatorState1_ =
        logrows::MakeRectangle(this, 2, 0, 5, 22, kLeftTop, kAmber, Colour(0x000000));
    timeStampLabel_ = logrows::MakeLabel(this, 12, 0, 83, 20, kLeftTop, kAmber, 12);
    userLabel_ =
        logrows::MakeLabel(this, 363, 0, 122, 20, Anchors::LockTop | Anchors::LockRight, kText, 14);
    userLabel_->SetAlignment(platform::Label::Alignment::Right);

    if (!event) return;
    if (event->EventTime) SetTimeStampValue(event->EventTime->Format(timeStampFormat, names));
    SetCommand(std::string(event->Command));
    SetParentList(list);
    const bool stateOverridden = event->StateOverride == EOS::ConsoleState::Live ||
                                 event->StateOverride == EOS::ConsoleState::Blind;
    SetIndicatorState(stateOverridden ? event->StateOverride : event->State);
    SetTargetType(event->TargetOverride != EOS::ConsoleTarget::None ? event->TargetOverride
                                                                    : event->TargetType);
    Render(event->UserID, event->State);
}

void uiLogItemConsole::SetCommand(const std::string& text) {
    // The leader runs to the second colon (or the only one), blanks kept.
    std::size_t leaderLength = 0;
    const std::size_t first = text.find(':');
    if (first != std::string::npos) {
        const std::size_t second = text.find(':', first + 1);
        leaderLength = (second == std::string::npos ? first : second) + 1;
    }
    const std::string leader = text.substr(0, leaderLength);
    leader_->SetText(leader);
    commandLabel_->SetText(
        std::string(platform::TrimBlanks(std::string_view(text).substr(leaderLength))));
    Anchors::SetWidth(leader_, logrows::MeasuredWidth(QString::fromStdString(leader), 14));
    PlaceCommand();
}

void uiLogItemConsole::PlaceCommand() {
    const int left = leader_->x() + leader_->width() + 6;
    Anchors::SetBounds(commandLabel_, left, commandLabel_->y(), width() - left,
                       commandLabel_->height());
}

void uiLogItemConsole::SetIndicatorState(EOS::ConsoleState state) {
    logrows::IndicatorState(*this, indicatorState1_, indicatorState2_, timeStampLabel_, state);
}

void uiLogItemConsole::SetTargetType(EOS::ConsoleTarget target) {
    logrows::TargetType(indicatorTargetType_, target);
}

void uiLogItemConsole::SetTimeStampValue(const std::string& text) {
    MinimumWidth = logrows::TimeStampValue(*this, timeStampLabel_, text);
}

void uiLogItemConsole::UpdateTimeStampVisibility(bool visible) {
    const int x = logrows::TimeStampColumn(*this, indicatorState1_, timeStampLabel_, visible);
    Anchors::SetLeft(indicatorState2_, x);
    Anchors::SetLeft(indicatorTargetType_, x + 7);
    Anchors::SetLeft(leader_, x + 18);
    PlaceCommand();
}

void uiLogItemConsole::Render(std::int64_t userID, EOS::ConsoleState state) {
    UILogList* list = ParentList();
    if (!list) return;
    const bool activeUsersLine = userID == list->ActiveUserID && userID != 0;
    for (platform::Label* label : {leader_, commandLabel_, userLabel_})
        label->SetItalic(!activeUsersLine);
    if (!activeUsersLine) {
        if (userID != 0) {
            SetBackgroundColor(Colour(0x111111));
            userLabel_->SetText("User " + std::to_string(userID));
        } else {
            SetBackgroundColor(Colour(0x110022));
            userLabel_->SetText(std::string("Bkgd"));
        }
        if (state == EOS::ConsoleState::Live) {
            leader_->SetTextColour(Colour(0x4C3821));
        } else if (state == EOS::ConsoleState::Blind) {
            leader_->SetTextColour(Colour(0x334E65));
        } else {
            return;
        }
        commandLabel_->SetTextColour(kDimText);
        userLabel_->SetTextColour(kDimText);
        return;
    }
    userLabel_->SetText(std::string());
    if (state == EOS::ConsoleState::Live) {
        leader_->SetTextColour(logrows::kLiveColour);
        commandLabel_->SetTextColour(kText);
        userLabel_->SetTextColour(kText);
        SetBackgroundColor(logrows::kLiveBackground);
    } else if (state == EOS::ConsoleState::Blind) {
        leader_->SetTextColour(logrows::kBlindColour);
        commandLabel_->SetTextColour(Colour(0x668EC9));
        userLabel_->SetTextColour(Colour(0x668EC9));
        SetBackgroundColor(logrows::kBlindBackground);
    }
}
