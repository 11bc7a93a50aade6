/*
 * Lays out a framed line with a prompt label and a command label. SetState picks the colours and
 * whether the prompt shows, SetValue splits a text between the labels, and both finish in
 * AdjustBounds, which places the command by the prompt's visibility and width.
 */
#include "controls/UICommandLine.h"

#include "platform/Anchors.h"
#include "platform/Drawing.h"

using platform::Anchors;
using platform::Colour;

namespace {

constexpr std::int64_t kLive = 1;
constexpr std::int64_t kBlind = 2;
constexpr Colour kCommandText{0xE3E1E4};

}  // namespace

UICommandLine::UICommandLine(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    resize(540, 30);

    // Created before the labels, so that as the lowest sibling it is painted behind them.
    rr = new platform::Rectangle(this);
    Anchors::Place(rr, 2, 2, 536, 26, Anchors::LockLeft | Anchors::LockTop | Anchors::LockRight);
    rr->SetBorderWidth(1);
    rr->SetCornerSize(0);
    rr->SetBorderColour(Colour(0xC57300));
    rr->SetFillColour(Colour(0x000000));

    leader = new platform::Label(this);
    Anchors::Place(leader, 11, 6, 106, 20, Anchors::LockLeft | Anchors::LockTop);
    leader->SetFont("Arial", 16);
    leader->SetTextColour(Colour(0xC57300));
    leader->SetText(QStringLiteral("LIVE:"));

    command = new platform::Label(this);
    Anchors::Place(command, 99, 6, 431, 20,
                   Anchors::LockLeft | Anchors::LockTop | Anchors::LockRight);
    command->SetFont("Arial", 16);
    command->SetTextColour(kCommandText);
    command->SetText(QStringLiteral("Command"));
    command->SetShowsCommandLine(true);
}

void UICommandLine::SetState(std::int64_t state) {
    if (state == kLive) {
        leader->show();
        leader->SetTextColour(Colour(0xD09811));
        command->SetTextColour(kCommandText);
        rr->SetBorderColour(Colour(0x986C0A));
    } else if (state == kBlind) {
        leader->show();
        leader->SetTextColour(Colour(0x0082F2));
        command->SetTextColour(Colour(0x668EC9));
        rr->SetBorderColour(Colour(0x668EC9));
    } else {
        // Any other state hides the prompt, which makes AdjustBounds centre the command across the
        // frame.
        leader->hide();
        command->SetTextColour(kCommandText);
        rr->SetBorderColour(Colour(0xFF0000));
    }
    AdjustBounds();
}

void UICommandLine::SetValue(const QString& text) {
    // The prompt runs up to and including the second colon (or the only one); blanks in it stay.
    int end = -1;
    // In "LIVE: Cue 1: Go To" the colons are at 4 and 11, so the prompt is "LIVE: Cue 1:" and the
    // command "Go To". Without a colon, end stays -1, the prompt is empty and the whole text
    // becomes the command.
    const int first = text.indexOf(QLatin1Char(':'));
    if (first >= 0) {
        const int second = text.indexOf(QLatin1Char(':'), first + 1);
        end = second >= 0 ? second : first;
    }
    const QString prompt = text.left(end + 1);
    leader->SetText(prompt);
    command->SetText(text.mid(prompt.size()).trimmed());
    // Must come before AdjustBounds, which reads this width.
    Anchors::SetWidth(leader, static_cast<int>(platform::TextWidth(leader->font(), prompt)));
    AdjustBounds();
}

void UICommandLine::AdjustBounds() {
    // isHidden reflects an explicit hide, not an unshown parent, so the layout also works before
    // the window opens.
    if (!leader->isHidden()) {
        // A prompt at 11 that is 106 wide puts the command at 127, leaving it 409 of a 536 wide
        // frame.
        const int left = leader->x() + leader->width() + 10;
        // A prompt too wide for the frame leaves the command no room (width 0).
        Anchors::SetBounds(command, left, command->y(), rr->width() - left, command->height());
        command->SetAlignment(platform::Label::Alignment::Left);
    } else {
        Anchors::SetBounds(command, rr->x(), command->y(), rr->width(), command->height());
        command->SetAlignment(platform::Label::Alignment::Centre);
    }
}
