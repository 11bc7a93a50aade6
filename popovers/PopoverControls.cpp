#include "popovers/PopoverControls.h"

#include <limits>

#include "platform/Anchors.h"
#include "platform/Drawing.h"

namespace popovers {

void PlaceInBorder(QWidget* child, int left, int top, int width, int height, unsigned locks) {
    platform::Anchors::Place(child, left - 1, top - 1, width, height, locks);
}

platform::Label* MakeLabel(platform::Rectangle* border, const QString& text) {
    auto* label = new platform::Label(border);
    label->SetTextColour(kLabelColour);
    label->SetFont(QStringLiteral("System"), kSystemFontSize);
    label->SetText(text);
    return label;
}

QLineEdit* MakeTextField(platform::Rectangle* border, const QString& text, const QString& hint,
                         Qt::Alignment alignment) {
    auto* field = new QLineEdit(border);
    // Set role by role, so that a look given to the window later leaves them alone.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, platform::ToQColor(kFieldColour));
    palette.setColor(QPalette::Text, platform::ToQColor(kFieldTextColour));
    field->setPalette(palette);
    field->setFont(platform::SystemFont(kSystemFontSize));
    // No limit of our own: a stored text comes back whole.
    field->setMaxLength(std::numeric_limits<int>::max());
    field->setPlaceholderText(hint);
    field->setAlignment(alignment | Qt::AlignVCenter);
    field->setText(text);
    return field;
}

}  // namespace popovers
