/*
 * Sets up cue list tests in dependency order: registrations first, then a window, then a list
 * inside it. Tests append cues to the registered show and redraw the list, since adding a cue
 * alone draws nothing. Time in the rows is the shared tick count, which stands still until a test
 * changes it. Tick runs the scroll action by hand, so an approach can be stepped without waiting
 * for its period.
 */
#pragma once
// A cue list of 300 x 561 in a window, with registered show data, the cue rows registered,
// a recording state the test sets and a tick clock the test moves.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "controls/RecordingApp.h"
#include "cues/UICueList.h"
#include "cues/UICueListCue.h"
#include "cues/UICueListScene.h"
#include "platform/Anchors.h"
#include "platform/Clock.h"
#include "show/ShowData.h"

namespace cuestest {

class FakeRecordingApp : public RecordingApp {
public:
    std::vector<RecordingIndicator*>& RecordingIndicators() override { return indicators_; }
    winStopRecordingPopover* StopRecordingPopover() override { return nullptr; }
    void SetStopRecordingPopover(winStopRecordingPopover*) override {}
    OBSRecordStopper* OBS() override { return nullptr; }
    bool Recording() const override { return recording; }
    bool recording = false;

private:
    std::vector<RecordingIndicator*> indicators_;
};

// Registrations that every cue test needs, undone afterwards.
class CueScopes {
public:
    CueScopes() {
        RegisteredShow.Set(&show);
        UIContainerList::RowFactory.Set(MakeCueRowFactory());
        CueListRow::Factories.Set(&UICueListCue::MakeStandalone);
        RecordingApp::Registered.Set(&app);
        platform::Clock::SetTicksSource([this] { return ticks; });
    }
    // The body runs while show and app still exist, so the globals let go of them before they are
    // destroyed. The last call carries out pending deleteLater deletions now, so that they do not
    // spill into the next test.
    ~CueScopes() {
        platform::Clock::SetTicksSource(nullptr);
        RecordingApp::Registered.Clear();
        UIContainerList::RowFactory.Clear();
        CueListRow::Factories.Clear();
        RegisteredShow.Clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ShowData show;
    FakeRecordingApp app;
    double ticks = 1000;  // 1/60 s
};

class CueListTest : public ::testing::Test {
protected:
    CueListTest() {
        window.resize(300, 561);
        // The right edge is not locked, so a test can widen the window to 400 and put another
        // control at x = 300.
        platform::Anchors::Place(list, 0, 0, 300, 561,
                                 platform::Anchors::LockLeft | platform::Anchors::LockTop |
                                     platform::Anchors::LockBottom);
    }
    // The list goes before the members, while the registrations still stand; deleting a child also
    // takes it out of the window.
    ~CueListTest() override { delete list; }

    std::shared_ptr<EOSTargetCue> AddCue(double number, std::int64_t part = 0,
                                         std::string scene = "", bool sceneEnd = false) {
        auto cue = std::make_shared<EOSTargetCue>();
        cue->ID = number;
        cue->Part = part;
        cue->Scene = std::move(scene);
        cue->SceneEnd = sceneEnd;
        cue->Label = "Cue " + std::to_string(number);
        scopes.show.Cues.push_back(cue);
        return cue;
    }
    // Cues 1..count, plain.
    void AddCues(int count) {
        for (int n = 1; n <= count; ++n) AddCue(n);
    }

    // Matches on the cue object, not its number, so a renumbered cue is still found. Null means
    // that the cue has no live row.
    UICueListCue* RowOf(const std::shared_ptr<EOSTargetCue>& cue) const {
        for (auto* row : list->Rows()) {
            if (row->Reference == ListObject(cue)) return static_cast<UICueListCue*>(row);
        }
        return nullptr;
    }
    // The cue numbers of the live rows from the top of the content down.
    std::vector<double> NumbersByPosition() const {
        std::vector<std::pair<int, double>> placed;
        for (auto* row : list->Rows()) {
            placed.emplace_back(row->y(), row->Reference.As<EOSTargetCue>()->ID);
        }
        std::sort(placed.begin(), placed.end());
        std::vector<double> numbers;
        for (auto& [y, number] : placed) numbers.push_back(number);
        return numbers;
    }
    void Tick() { list->ScrollTimer().RunAction(); }

    // Must stay the first member: the list below is constructed after it and needs the
    // registrations.
    CueScopes scopes;
    QWidget window;
    UICueList* list = new UICueList(&window);
};

}  // namespace cuestest
