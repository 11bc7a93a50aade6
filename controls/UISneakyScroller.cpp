/*
 * Slides a vertical scroll bar in and out at the right edge of its container, one pixel per tick.
 * SetShow records the wanted state and starts animator_, and AnimateAction moves the bar until it
 * arrives, then stops the timer. A value change while the bar is displayed restarts timeoutTimer_,
 * which hides the bar again if TimeOut is positive. Sliding needs the Container that Opening
 * supplies on the first show. Repaints for value and range changes are merged into one queued
 * check of the bar's look.
 */
#include "controls/UISneakyScroller.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

#include "platform/Anchors.h"
#include "platform/Guard.h"

UISneakyScroller::UISneakyScroller(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    setRange(0, 100);
    setSingleStep(1);
    setPageStep(20);
    setTracking(true);
    // Both timers are set up stopped; SetShow and OnValueChanged start them.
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

void UISneakyScroller::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    // Recorded after the paint, so later checks compare against what is really on screen.
    paintedLook_ = CurrentLook();
}

void UISneakyScroller::sliderChange(SliderChange change) {
    if (change != SliderValueChange && change != SliderRangeChange) {
        // The base class repaints on every change it is given, which is why value and range
        // changes are kept from it.
        QScrollBar::sliderChange(change);
        return;
    }
    // A log that follows its end raises the maximum, then the value, with every line, while a
    // thumb at its least length stays where it is: the bar looks again once both have settled
    // and draws only when its look changed.
    if (lookCheckPosted_) return;
    lookCheckPosted_ = true;
    // Queued with the bar as context, so Qt drops the call if the bar is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            platform::Guard([this] {
                lookCheckPosted_ = false;
                if (paintedLook_ != CurrentLook()) update();
            });
        },
        Qt::QueuedConnection);
}

// The end flags are part of the look because a style may draw the bar differently at its limits
// while the thumb's rectangle stays the same.
UISneakyScroller::Look UISneakyScroller::CurrentLook() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
}

void UISneakyScroller::Open() {
    // Show events come each time the bar is shown again, but Opening is raised just once.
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
        // Switching off and on again restarts the countdown, so the bar stays while scrolling goes
        // on.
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
    // A running animator is left alone: it reads isDisplayed_ on each tick, so a bar halfway in
    // simply turns round.
    if (!animator_.IsRunning()) animator_.SetRunMode(platform::Timer::Mode::Multiple);
}

void UISneakyScroller::AnimateAction() {
    if (!Container) {
        animator_.SetRunMode(platform::Timer::Mode::Off);
        return;
    }
    const int containerWidth = Container->width();
    if (isDisplayed_) {
        // In a container 300 wide, a bar of 12 rests at 288 when shown and at 300, just past the
        // edge, when hidden.
        const int shown = containerWidth - width();
        if (Left() > shown) {
            platform::Anchors::SetLeft(this, Left() - 1);
            PositionChanged();
        } else {
            // Also pulls the bar back into place at once when the container has grown and left it
            // short of the edge.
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

// Goes through SetShow so that the bar slides out instead of vanishing.
void UISneakyScroller::TimeoutAction() { SetShow(false); }
