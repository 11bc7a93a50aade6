#pragma once
// A horizontal bar showing how much of a task is done: Value of MaximumValue, both Doubles and
// read back exactly as set. An empty bar paints nothing, so whatever lies beneath it shows.
#include <QWidget>

namespace platform {

class ProgressBar : public QWidget {
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    // While true the bar shows activity of unknown length and ignores the two values.
    bool Indeterminate() const { return indeterminate_; }
    void SetIndeterminate(bool value);
    double Value() const { return value_; }
    void SetValue(double value);
    double MaximumValue() const { return maximumValue_; }
    void SetMaximumValue(double value);

    // The share shown, 0 to 1; 0 for an empty, indeterminate or unmeasurable bar.
    double ShownFraction() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool indeterminate_ = false;
    double value_ = 0;
    double maximumValue_ = 100;
};

}  // namespace platform
