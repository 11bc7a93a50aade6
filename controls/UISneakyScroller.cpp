#include "controls/UISneakyScroller.h"

#include <algorithm>

#include "platform/Anchors.h"
#include "platform/Guard.h"

UISneakyScroller::UISneakyScroller(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    setRange(0, 100);
    setSingleStep(1);
    setPageStep(20);
    setTracking(true);
    animator_.SetRunMode(platform::Timer::Mode::Off);
    animator_.SetPeriod(20);
    animator_.Action.Set([this] { AnimateAction(); });
    timeoutTimer_.SetRunMode(platform::Timer::Mode::Off);
    timeoutTimer_.SetPeriod(TimeOut);
    timeoutTimer_.Action.Set([this] { TimeoutAction(); });
    connect(this, &QAbstractSlider::valueChanged,
            [this](int) { platform::Guard([this] { OnValueChanged(); }); });
}

void UISneakyScroller::showEvent(QShowEvent* event) {
    QScrollBar::showEvent(event);
    platform::Guard([this] { Open(); });
}

void UISneakyScroller::Open() {
    if (opened_) return;
    opened_ = true;
    Container = Opening();
}

void UISneakyScroller::SetMinimumValue(int value) {
    minimumValue_ = value;
    ApplyRange();
}

void UISneakyScroller::SetMaximumValue(int value) {
    maximumValue_ = value;
    ApplyRange();
}

void UISneakyScroller::ApplyRange() {
    // Qt keeps minimum <= maximum by moving the minimum; keep ours so that it comes back when
    // the maximum grows again.
    setRange(std::min(minimumValue_, maximumValue_), maximumValue_);
}

void UISneakyScroller::OnValueChanged() {
    if (isDisplayed_ && TimeOut > 0) {
        timeoutTimer_.SetRunMode(platform::Timer::Mode::Off);
        timeoutTimer_.SetPeriod(TimeOut);
        timeoutTimer_.SetRunMode(platform::Timer::Mode::Single);
    }
    ValueChanged();
}

void UISneakyScroller::SetShow(bool value) {
    if (value == isDisplayed_) return;
    if (value && MaximumValue() < 1) value = false;  // nothing to scroll
    isDisplayed_ = value;
    if (!animator_.IsRunning()) animator_.SetRunMode(platform::Timer::Mode::Multiple);
}

void UISneakyScroller::AnimateAction() {
    if (!Container) {
        animator_.SetRunMode(platform::Timer::Mode::Off);
        return;
    }
    const int containerWidth = Container->width();
    if (isDisplayed_) {
        const int shown = containerWidth - width();
        if (Left() > shown) {
            platform::Anchors::SetLeft(this, Left() - 1);
            PositionChanged();
        } else {
            platform::Anchors::SetLeft(this, shown);
            animator_.SetRunMode(platform::Timer::Mode::Off);
        }
    } else {
        if (Left() < containerWidth) {
            platform::Anchors::SetLeft(this, Left() + 1);
            PositionChanged();
        } else {
            platform::Anchors::SetLeft(this, containerWidth);
            animator_.SetRunMode(platform::Timer::Mode::Off);
        }
    }
}

void UISneakyScroller::TimeoutAction() { SetShow(false); }
