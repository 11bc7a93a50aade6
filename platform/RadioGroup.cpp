/*
 * Turns a text into a column of exclusive radio buttons. The button group keeps the checked state
 * and gives each button its position as id, so the vector, the layout and the ids must stay in the
 * same order.
 */
#include "platform/RadioGroup.h"

#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace platform {

RadioGroup::RadioGroup(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_.setExclusive(true);
}

void RadioGroup::SetItems(const QString& text) {
    for (QRadioButton* button : buttons_) {
        group_.removeButton(button);
        delete button;
    }
    buttons_.clear();
    // CR LF comes first in the pattern, or it would split twice and leave an empty item between
    // lines. An empty text still yields one item, with an empty label.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& line : lines) {
        auto* button = new QRadioButton(line, this);
        // The size before the push is the new button's index, which SelectedIndex later reads back
        // as the checked id.
        group_.addButton(button, static_cast<int>(buttons_.size()));
        layout()->addWidget(button);
        buttons_.push_back(button);
    }
}

QRadioButton* RadioGroup::Item(int index) const {
    return index >= 0 && index < Count() ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

int RadioGroup::SelectedIndex() const { return group_.checkedId(); }

void RadioGroup::SetSelectedIndex(int index) {
    if (QRadioButton* button = Item(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; let go of it to select none.
    group_.setExclusive(false);
    for (QRadioButton* button : buttons_) button->setChecked(false);
    group_.setExclusive(true);
}

}  // namespace platform
