#pragma once
// A vertical scroll bar that sits at the right edge of its container and is out of sight most
// of the time. Show slides it in from beyond the container's right edge, one pixel per 20 ms
// step, until it is flush with the edge; hiding slides it back out the same way. While shown,
// every value change restarts a time-out of TimeOut ms (0 or less: never), after which it
// hides itself. The host narrows its rows to the bar's Left on every PositionChanged.
#include <QPointer>
#include <QScrollBar>
#include <optional>

#include "platform/Event.h"
#include "platform/Timer.h"

class UISneakyScroller : public QScrollBar {
public:
    explicit UISneakyScroller(QWidget* parent = nullptr);

    // Raised once when the bar opens (its first show, or Open()); the result is the container
    // the bar slides within.
    platform::Event<QWidget*()> Opening;
    // After every one-pixel step of a slide (not after the final, exact step).
    platform::Event<void()> PositionChanged;
    // After every change of the value, by the user or by code.
    platform::Event<void()> ValueChanged;

    // Raises Opening now unless it has been raised.
    void Open();

    QPointer<QWidget> Container;
    int TimeOut = 2000;

    // The wanted state, also while the bar is still moving.
    bool Show() const { return isDisplayed_; }
    void SetShow(bool value);

    int MinimumValue() const { return minimumValue_; }
    void SetMinimumValue(int value);
    int MaximumValue() const { return maximumValue_; }
    // A maximum below the minimum is kept as it is (the bar then refuses to show).
    void SetMaximumValue(int value);
    int Value() const { return value(); }
    void SetValue(int value) { setValue(value); }

    int Left() const { return x(); }

    platform::Timer& Animator() { return animator_; }
    platform::Timer& TimeoutTimer() { return timeoutTimer_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    void AnimateAction();
    void TimeoutAction();
    void OnValueChanged();
    void ApplyRange();

    // What the value and the range decide of the bar's look: the thumb, and the ends it stands at.
    struct Look {
        QRect thumb;
        bool atMinimum = false, atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look CurrentLook() const;

    std::optional<Look> paintedLook_;
    bool lookCheckPosted_ = false;
    bool isDisplayed_ = false;
    bool opened_ = false;
    int minimumValue_ = 0;
    int maximumValue_ = 100;
    platform::Timer animator_;
    platform::Timer timeoutTimer_;
};
