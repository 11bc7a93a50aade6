#pragma once
// Shows the console's current command line on one line: the prompt (the text up to its first
// or second colon) in the mode's colour, then the command being typed. The frame is amber in
// Live, blue in Blind and red in every other state. State and Value are write-only; what is
// shown lives in the child controls.
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/Label.h"
#include "platform/Rectangle.h"

class UICommandLine : public QWidget {
public:
    explicit UICommandLine(QWidget* parent = nullptr);

    // A console display state (0 Unknown, 1 Live, 2 Blind, 3 Connected, 4 Disconnected,
    // 5 Recording); any other value looks like Disconnected.
    void SetState(std::int64_t state);
    void SetValue(const QString& text);
    void SetValue(const std::string& text) { SetValue(QString::fromStdString(text)); }

    // Places the command beside the prompt, or across the frame when the prompt is hidden.
    void AdjustBounds();

    platform::Rectangle* rr;
    platform::Label* leader;
    platform::Label* command;
};
