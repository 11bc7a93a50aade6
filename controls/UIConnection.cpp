/*
 * Colours a status strip and passes presses on it to the owner. A state number is looked up as a
 * set of colours, which go straight into the child frame and label, and the text goes straight to
 * the label, so state and text can be set in either order. The answer of the owner's handler
 * decides whether Qt offers a left press to the parent widget as well.
 */
#include "controls/UIConnection.h"

#include <QMouseEvent>
#include <cmath>
#include <optional>

#include "platform/Anchors.h"
#include "platform/Guard.h"

using platform::Anchors;
using platform::Colour;

namespace {

struct StateLook {
    Colour text;
    Colour frame;
    std::optional<Colour> fill;  // none: the fill stays as it was
};

// State 0 and unlisted values give no fill, so the background of the state before them stays:
// after 5, state 0 draws grey text and frame on 0x330000.
StateLook LookFor(std::int64_t state) {
    switch (state) {
        case 0:
            return {Colour(0x999999), Colour(0x999999), std::nullopt};
        case 1:
            return {Colour(0xD09811), Colour(0x986C0A), Colour(0x000000)};
        case 2:
            return {Colour(0x0082F2), Colour(0x668EC9), Colour(0x000000)};
        case 3:
            return {Colour(0x006600), Colour(0x006600), Colour(0x000000)};
        case 4:
            return {Colour(0xFF0000), Colour(0xFF0000), Colour(0x000000)};
        case 5:
            return {Colour(0xFFFFFF), Colour(0xFF0000), Colour(0x330000)};
        default:
            return {Colour(0xFF0000), Colour(0xFF0000), std::nullopt};
    }
}

}  // namespace

UIConnection::UIConnection(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    resize(238, 30);

    rr = new platform::Rectangle(this);
    Anchors::Place(rr, 2, 2, 234, 26, Anchors::LockLeft | Anchors::LockTop | Anchors::LockRight);
    rr->SetBorderWidth(1);
    rr->SetCornerSize(6);
    rr->SetBorderColour(Colour(0xC57300));
    rr->SetFillColour(Colour(0x000000));

    leader = new platform::Label(this);
    Anchors::Place(leader, 11, 5, 214, 20,
                   Anchors::LockLeft | Anchors::LockTop | Anchors::LockRight);
    leader->SetFont("Arial", 12);
    leader->SetTextColour(Colour(0xC57300));
    leader->SetAlignment(platform::Label::Alignment::Centre);
    leader->SetText(QStringLiteral("Connection"));
}

void UIConnection::SetState(std::int64_t state) {
    const StateLook look = LookFor(state);
    leader->SetTextColour(look.text);
    rr->SetBorderColour(look.frame);
    if (look.fill) rr->SetFillColour(*look.fill);
}

void UIConnection::SetValue(const QString& text) { leader->SetText(text); }

void UIConnection::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    bool taken = false;
    // Rounded down rather than cut toward zero, so that a position of -0.5 becomes -1 and stays
    // outside the strip instead of turning into 0.
    const int x = static_cast<int>(std::floor(event->position().x()));
    const int y = static_cast<int>(std::floor(event->position().y()));
    platform::Guard([&] { taken = MouseDown(x, y); });
    // An event left unaccepted travels on to the parent widget.
    event->setAccepted(taken);
}
