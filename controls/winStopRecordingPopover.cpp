#include "controls/winStopRecordingPopover.h"

#include "controls/RecordingApp.h"
#include "platform/Anchors.h"
#include "platform/Drawing.h"
#include "platform/Guard.h"

using platform::Anchors;
using platform::Colour;

winStopRecordingPopover::winStopRecordingPopover() {
    // Closed by its buttons, its countdown or the OBS link, never by losing focus.
    SetClosesOnDeactivation(false);
    // It comes while the user reviews a movie or types in a search: only what is given to it
    // may answer it, so it takes neither the keyboard nor the activation as it shows.
    SetShownByItself(true);
    resize(400, 170);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    platform::FillBackground(this, Colour(0x000000));

    WindowBorder = new platform::Rectangle(this);
    Anchors::Place(WindowBorder, 1, 1, 398, 168, Anchors::LockAll);
    WindowBorder->SetBorderColour(Colour(0xC50000));
    WindowBorder->SetBorderWidth(1);
    WindowBorder->SetCornerSize(14);
    WindowBorder->SetFillColour(Colour(0x131313));

    btnStopRecord = new QPushButton(QStringLiteral("Stop Recording"), this);
    Anchors::Place(btnStopRecord, 256, 129, 123, 20, Anchors::LockRight | Anchors::LockBottom);
    btnCancel = new QPushButton(QStringLiteral("Continue (10)"), this);
    Anchors::Place(btnCancel, 126, 129, 118, 20, Anchors::LockRight | Anchors::LockBottom);
    setTabOrder(btnStopRecord, btnCancel);
    // A focused button is pressed by Space, which the user may be pressing to play a movie.
    // With neither taking the focus, a click answers the prompt, and once it is active Return
    // and Escape do.
    btnStopRecord->setFocusPolicy(Qt::NoFocus);
    btnCancel->setFocusPolicy(Qt::NoFocus);
    SetDefaultButton(btnStopRecord);
    SetCancelButton(btnCancel);

    Label1 = new platform::Label(this);
    Anchors::Place(Label1, 11, 6, 368, 33, Anchors::LockLeft | Anchors::LockTop);
    Label1->SetFont("System", 24);
    Label1->SetTextColour(Colour(0xFF0000));
    Label1->SetText(QStringLiteral("Stop Recording?"));

    Prompt = new platform::Label(this);
    Anchors::Place(Prompt, 21, 44, 358, 73,
                   Anchors::LockLeft | Anchors::LockTop | Anchors::LockRight);
    Prompt->SetFont("System", 16);
    Prompt->SetTextColour(Colour(0xFFFFFF));
    Prompt->SetMultiline(true);
    Prompt->SetText(
        QStringLiteral("It appears that you have gone backwards, would you like to "
                       "stop the current recording?"));

    connect(btnStopRecord, &QPushButton::clicked,
            [this] { platform::Guard([this] { btnStopRecord_Pressed(); }); });
    connect(btnCancel, &QPushButton::clicked,
            [this] { platform::Guard([this] { btnCancel_Pressed(); }); });

    timer1_.SetPeriod(1000);
    timer1_.Action.Set([this] { Timer1_Action(); });
    timer1_.SetRunMode(platform::Timer::Mode::Multiple);

    // Opening: this prompt replaces any other one the application holds.
    if (auto* app = RecordingApp::Registered.Get()) {
        winStopRecordingPopover* other = app->StopRecordingPopover();
        if (other && other != this) other->Close();
        app->SetStopRecordingPopover(this);
    }
}

winStopRecordingPopover::~winStopRecordingPopover() {
    // Destroyed without closing (its window went first): the application must not keep it.
    auto* app = RecordingApp::Registered.Get();
    if (app && app->StopRecordingPopover() == this) app->SetStopRecordingPopover(nullptr);
}

winStopRecordingPopover* winStopRecordingPopover::Instance() {
    return platform::Popover::Instance<winStopRecordingPopover>();
}

void winStopRecordingPopover::btnStopRecord_Pressed() {
    if (auto* app = RecordingApp::Registered.Get()) {
        if (auto* obs = app->OBS()) obs->StopRecord();
    }
    Close();
}

void winStopRecordingPopover::btnCancel_Pressed() { Close(); }

void winStopRecordingPopover::Timer1_Action() {
    CountDown = CountDown - 1;
    // At or below 0, not only at 0: a countdown that started below 1 must still end.
    if (CountDown <= 0) {
        btnCancel->click();
        return;
    }
    btnCancel->setText(QStringLiteral("Continue (%1)").arg(CountDown));
}

void winStopRecordingPopover::Event_Closing() {
    timer1_.SetRunMode(platform::Timer::Mode::Off);
    if (auto* app = RecordingApp::Registered.Get()) app->SetStopRecordingPopover(nullptr);
    platform::Popover::Event_Closing();
}
