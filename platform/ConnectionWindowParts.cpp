#include "platform/ConnectionWindowParts.h"

#include <algorithm>
#include <limits>

#include "platform/Anchors.h"
#include "platform/Drawing.h"

namespace platform {

Rectangle* BuildConnectionFrame(Popover& window, int width, int height, int cornerSize) {
    window.SetBackgroundColour(kBackgroundColour);
    window.setWindowTitle(QStringLiteral("Untitled"));
    window.resize(width, height);
    window.setMinimumSize(64, 64);
    window.setMaximumSize(32000, 32000);
    window.setFont(SystemFont(kSystemFontSize));

    auto* border = new Rectangle(&window);
    border->SetBorderColour(kBorderColour);
    border->SetFillColour(kBackgroundColour);
    border->SetBorderWidth(1);
    border->SetCornerSize(cornerSize);
    Anchors::Place(border, 1, 1, width - 2, height - 2, Anchors::LockAll);
    return border;
}

void PlaceInBorder(QWidget* child, int left, int top, int width, int height, unsigned locks) {
    Anchors::Place(child, left - 1, top - 1, width, height, locks);
}

void FitStatusLine(Popover& window, Label* status, int statusDesignHeight, int windowDesignHeight) {
    // A reason is read whole or not at all.
    const int needed = std::max(statusDesignHeight, status->heightForWidth(status->width()));
    const int grow = needed - status->height();
    if (grow == 0) return;
    Anchors::SetSize(status, status->width(), needed);
    window.resize(window.width(), std::max(windowDesignHeight, window.height() + grow));
    // A hidden window gets its resize event only when shown; its controls must read back at once.
    Anchors::Apply(&window);
}

Label* MakeLabel(Rectangle* border, const QString& text) {
    auto* label = new Label(border);
    label->SetTextColour(kLabelColour);
    label->SetFont(QStringLiteral("System"), kSystemFontSize);
    label->SetText(text);
    return label;
}

QLineEdit* MakeTextField(Rectangle* border, const QString& text, const QString& hint,
                         Qt::Alignment alignment) {
    auto* field = new QLineEdit(border);
    // Set role by role, so that a look given to the window later leaves them alone.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, ToQColor(kFieldColour));
    palette.setColor(QPalette::Text, ToQColor(kFieldTextColour));
    field->setPalette(palette);
    field->setFont(SystemFont(kSystemFontSize));
    // No limit of our own: a stored text comes back whole.
    field->setMaxLength(std::numeric_limits<int>::max());
    field->setPlaceholderText(hint);
    field->setAlignment(alignment | Qt::AlignVCenter);
    field->setText(text);
    return field;
}

}  // namespace platform
