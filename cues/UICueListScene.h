#pragma once
// A scene band of the cue list: a black strip with a dark green bar and the scene's name centred
// on it, or the bar alone where a scene ends. It belongs to the cue row it is attached to and is
// never in the list's Rows.
#include <QWidget>
#include <string>

#include "controls/UIContainerListRow.h"
#include "platform/Label.h"
#include "platform/Rectangle.h"

class UICueListScene : public UIContainerListRow {
public:
    static constexpr int kHeight = 28;

    UICueListScene(const std::string& scene, UIContainerList* list);

    platform::Rectangle* Rectangle1() const { return rectangle1_; }
    platform::Label* LabelSceneLabel() const { return labelSceneLabel_; }

    // Black with the separator along the bottom edge: cue rows and bands draw alike.
    static void PaintRow(QWidget& row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::Rectangle* rectangle1_;
    platform::Label* labelSceneLabel_;
};
