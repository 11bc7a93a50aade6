#pragma once
// Shows the status of one link as a single centred text in a frame with curved corners,
// coloured by state. State and Value are set independently and are write-only. The label
// `leader` is open to the owner as the anchor of its popovers; a press on the strip reaches the
// owner through MouseDown.
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/Event.h"
#include "platform/Label.h"
#include "platform/Rectangle.h"

class UIConnection : public QWidget {
public:
    explicit UIConnection(QWidget* parent = nullptr);

    // A press on an enabled strip, in the strip's coordinates; true when the owner took it.
    platform::Event<bool(int x, int y)> MouseDown;

    // A console display state (0 Unknown, 1 Live, 2 Blind, 3 Connected, 4 Disconnected,
    // 5 Recording); other values draw red on the fill as it was.
    void SetState(std::int64_t state);
    void SetValue(const QString& text);
    void SetValue(const std::string& text) { SetValue(QString::fromStdString(text)); }

    platform::Rectangle* rr;
    platform::Label* leader;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
