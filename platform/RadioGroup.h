#pragma once
// A group of radio buttons standing one above the other, made from one text with an item per
// line; exactly one item is selected once an index has been set.
#include <QButtonGroup>
#include <QString>
#include <QWidget>
#include <vector>

class QRadioButton;

namespace platform {

class RadioGroup : public QWidget {
public:
    explicit RadioGroup(QWidget* parent = nullptr);

    // One item per line; CR, LF and CR LF all end a line. Selects nothing.
    void SetItems(const QString& text);
    int Count() const { return static_cast<int>(buttons_.size()); }
    QRadioButton* Item(int index) const;

    // -1 when none is selected.
    int SelectedIndex() const;
    // An index out of range selects nothing.
    void SetSelectedIndex(int index);

private:
    QButtonGroup group_;
    std::vector<QRadioButton*> buttons_;
};

}  // namespace platform
