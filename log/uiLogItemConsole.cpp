#include "log/uiLogItemConsole.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "log/LogRowParts.h"
#include "log/UILogList.h"
#include "platform/Anchors.h"
#include "platform/Drawing.h"
#include "platform/Text.h"
#include "show/CommandLineEvent.h"

namespace {

using platform::Anchors;
using platform::Colour;

constexpr unsigned kLeftTop = Anchors::LockLeft | Anchors::LockTop;
constexpr Colour kAmber{0xC57300};
constexpr Colour kText{0xE3E1E4};
constexpr Colour kDimText{0x444444};
constexpr Colour kBuiltBackground{0x151515};

// The leader's width in the font the row draws it in. A console repeats a handful of leaders
// ("LIVE:", "BLIND:") in a font or two (another user's lines are slanted), so each is measured
// once a font; the store starts again when a show has used many, and a long one is measured
// each time.
int LeaderWidth(const platform::Label& leader) {
    const QFont& font = leader.font();
    const QString text = leader.Text();
    const auto measure = [&] { return static_cast<int>(platform::TextWidth(font, text)); };
    if (text.size() > 64) return measure();
    static std::unordered_map<QString, std::vector<std::pair<QFont, int>>> widths;
    auto found = widths.find(text);
    if (found == widths.end()) {
        if (widths.size() >= 256) widths.clear();
        found = widths.emplace(text, std::vector<std::pair<QFont, int>>()).first;
    }
    for (const auto& [measuredFont, width] : found->second)
        if (measuredFont == font) return width;
    found->second.emplace_back(font, measure());
    return found->second.back().second;
}

// What a command line's row shows beside its texts.
struct LineLook {
    Colour background = kBuiltBackground;
    // The state bars and the time stamp.
    Colour state = kAmber;
    EOS::ConsoleTarget target = EOS::ConsoleTarget::None;
    bool italic = false;
    Colour leader = kAmber;
    Colour command = kText;
    Colour user = kText;
    std::string userText;
};

// Coloured by the console's state (the active user's, borrowed by other users' lines, for the
// bars); another user's line, or the background's, in italics on a darker background. Without
// a list the row keeps the built look apart from its state and target.
LineLook LookOf(const CommandLineEvent& event, const UILogList* list) {
    LineLook look;
    const bool stateOverridden = event.StateOverride == EOS::ConsoleState::Live ||
                                 event.StateOverride == EOS::ConsoleState::Blind;
    const EOS::ConsoleState barState = stateOverridden ? event.StateOverride : event.State;
    if (barState == EOS::ConsoleState::Live) {
        look.state = logrows::kLiveColour;
        look.background = logrows::kLiveBackground;
    } else if (barState == EOS::ConsoleState::Blind) {
        look.state = logrows::kBlindColour;
        look.background = logrows::kBlindBackground;
    }
    look.target =
        event.TargetOverride != EOS::ConsoleTarget::None ? event.TargetOverride : event.TargetType;
    if (!list) return look;

    const std::int64_t userID = event.UserID;
    const EOS::ConsoleState state = event.State;
    const bool activeUsersLine = userID == list->Log().ActiveUserID && userID != 0;
    look.italic = !activeUsersLine;
    if (!activeUsersLine) {
        look.background = userID != 0 ? Colour(0x111111) : Colour(0x110022);
        look.userText = userID != 0 ? "User " + std::to_string(userID) : std::string("Bkgd");
        if (state == EOS::ConsoleState::Live) {
            look.leader = Colour(0x4C3821);
        } else if (state == EOS::ConsoleState::Blind) {
            look.leader = Colour(0x334E65);
        } else {
            return look;
        }
        look.command = kDimText;
        look.user = kDimText;
        return look;
    }
    if (state == EOS::ConsoleState::Live) {
        look.leader = logrows::kLiveColour;
        look.background = logrows::kLiveBackground;
    } else if (state == EOS::ConsoleState::Blind) {
        look.leader = logrows::kBlindColour;
        look.command = Colour(0x668EC9);
        look.user = Colour(0x668EC9);
        look.background = logrows::kBlindBackground;
    }
    return look;
}

}  // namespace

uiLogItemConsole::uiLogItemConsole(const CommandLineEvent* event, UILogList* list,
                                   const std::string& timeStampFormat,
                                   const platform::DateTime::Names& names) {
    SetBackgroundColor(kBuiltBackground);
    resize(488, 22);
    indicatorTargetType_ =
        logrows::MakeRectangle(this, 107, 0, 5, 22, kLeftTop, kBuiltBackground, Colour(0x000000));
    commandLabel_ =
        logrows::MakeLabel(this, 201, 0, 203, 20, kLeftTop | Anchors::LockRight, kText, 14);
    commandLabel_->SetShowsCommandLine(true);
    leader_ = logrows::MakeLabel(this, 118, 0, 122, 20, kLeftTop, kAmber, 14);
    indicatorState2_ =
        logrows::MakeRectangle(this, 100, 0, 5, 22, kLeftTop, kAmber, Colour(0x000000));
    indicatorState1_ =
        logrows::MakeRectangle(this, 2, 0, 5, 22, kLeftTop, kAmber, Colour(0x000000));
    timeStampLabel_ = logrows::MakeLabel(this, 12, 0, 83, 20, kLeftTop, kAmber, 12);
    userLabel_ =
        logrows::MakeLabel(this, 363, 0, 122, 20, Anchors::LockTop | Anchors::LockRight, kText, 14);
    userLabel_->SetAlignment(platform::Label::Alignment::Right);

    if (event) Bind(*event, list, timeStampFormat, names);
}

void uiLogItemConsole::Bind(const CommandLineEvent& event, UILogList* list,
                            const std::string& timeStampFormat,
                            const platform::DateTime::Names& names) {
    if (event.EventTime) {
        SetTimeStampValue(event.EventTime->Format(timeStampFormat, names));
    } else {
        timeStampLabel_->SetText(QString());
        MinimumTimeStampWidth = 0;
        MinimumWidth = 0;
    }
    // The whole look is worked out first and each part set once: a reused row that shows a line
    // like its last one changes nothing, and none goes through the built look on its way. The
    // slant comes before the text, whose leader is measured in the font it is drawn in.
    const LineLook look = LookOf(event, list);
    for (platform::Label* label : {leader_, commandLabel_, userLabel_})
        label->SetItalic(look.italic);
    SetCommand(event.Command);
    SetParentList(list);

    SetBackgroundColor(look.background);
    indicatorState1_->SetFillColour(look.state);
    indicatorState2_->SetFillColour(look.state);
    timeStampLabel_->SetTextColour(look.state);
    const Colour target = EOS::ColorForTarget(look.target);
    const bool targetShown = target != platform::kNoColour;
    indicatorTargetType_->SetFillColour(targetShown ? target : kBuiltBackground);
    if (indicatorTargetType_->isHidden() == targetShown)
        indicatorTargetType_->setVisible(targetShown);
    leader_->SetTextColour(look.leader);
    commandLabel_->SetTextColour(look.command);
    userLabel_->SetTextColour(look.user);
    userLabel_->SetText(look.userText);
}

void uiLogItemConsole::SetCommand(std::string_view text) {
    // The leader runs to the second colon (or the only one), blanks kept.
    std::size_t leaderLength = 0;
    const std::size_t first = text.find(':');
    if (first != std::string_view::npos) {
        const std::size_t second = text.find(':', first + 1);
        leaderLength = (second == std::string_view::npos ? first : second) + 1;
    }
    const std::string_view leader = text.substr(0, leaderLength);
    const std::string_view command = platform::TrimBlanks(text.substr(leaderLength));
    leader_->SetText(QString::fromUtf8(leader.data(), static_cast<qsizetype>(leader.size())));
    commandLabel_->SetText(
        QString::fromUtf8(command.data(), static_cast<qsizetype>(command.size())));
    Anchors::SetWidth(leader_, LeaderWidth(*leader_));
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
    // Every redraw hands each row its column again; a row already laid out for it stays.
    const ColumnLayout wanted{visible, MinimumTimeStampWidth, TimeStampWidth, width(),
                              leader_->width()};
    if (laidOut_ == wanted) return;
    laidOut_ = wanted;
    const int x = logrows::TimeStampColumn(*this, indicatorState1_, timeStampLabel_, visible);
    Anchors::SetLeft(indicatorState2_, x);
    Anchors::SetLeft(indicatorTargetType_, x + 7);
    Anchors::SetLeft(leader_, x + 18);
    PlaceCommand();
}
