/*
 * Builds a scene band from two child widgets and paints the strip behind them. The bar is created
 * before the label, so Qt stacks the label above it, and painting only has to supply the
 * background and the separator.
 */
#include "cues/UICueListScene.h"

#include <QPainter>

#include "platform/Anchors.h"
#include "platform/Drawing.h"

using platform::Anchors;
using platform::Colour;

UICueListScene::UICueListScene(const std::string& scene, UIContainerList* list)
    : UIContainerListRow(nullptr, list) {
    setFocusPolicy(Qt::NoFocus);
    resize(314, kHeight);

    rectangle1_ = new platform::Rectangle(this);
    Anchors::Place(rectangle1_, 0, 5, 314, 17,
                   Anchors::LockLeft | Anchors::LockTop | Anchors::LockRight);
    rectangle1_->SetFillColour(Colour(0x001F10));
    rectangle1_->SetBorderColour(Colour(0x000000));
    rectangle1_->SetBorderWidth(0);
    rectangle1_->SetCornerSize(0);

    labelSceneLabel_ = new platform::Label(this);
    Anchors::Place(labelSceneLabel_, 2, -3, 310, 30, Anchors::LockAll);
    labelSceneLabel_->setFont(platform::PixelFont(QStringLiteral("System"), 13, true));
    labelSceneLabel_->SetAlignment(platform::Label::Alignment::Centre);
    labelSceneLabel_->SetTextColour(Colour(0xCCCCCC));
    labelSceneLabel_->SetText(scene);
}

// Call this only from the paint event of `row`, because Qt allows a QPainter on a widget only
// there. At height 28 the separator lies at y = 27, the last visible line.
void UICueListScene::PaintRow(QWidget& row) {
    QPainter g(&row);
    g.fillRect(row.rect(), Qt::black);
    // The children draw over the rest.
    g.setPen(platform::ToQColor(Colour(0x222222)));
    g.drawLine(0, row.height() - 1, row.width(), row.height() - 1);
}

void UICueListScene::paintEvent(QPaintEvent*) { PaintRow(*this); }
