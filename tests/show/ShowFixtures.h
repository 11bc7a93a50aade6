#pragma once
// Fakes and scopes shared by the show tests.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "show/CueListRow.h"
#include "show/LogRowViews.h"
#include "show/ShowData.h"
#include "tests/common/TestSupport.h"

namespace showtest {

// The lines of a file, without their line feeds; none when it cannot be read.
std::vector<std::string> Lines(const std::filesystem::path& path);

// A show data registered for the test's lifetime.
class ScopedShow {
public:
    ScopedShow() { RegisteredShow.Set(&data); }
    ~ScopedShow() { RegisteredShow.Clear(); }
    ShowData data;
};

// A Preferences folder of the test's own, left again afterwards.
class ScopedPreferences {
public:
    ScopedPreferences();
    ~ScopedPreferences();
    const std::filesystem::path& Path() const { return folder_.Path(); }

private:
    testsupport::TempFolder folder_;
    std::string previous_;
};

// A cue-list row that records what the cue did to it.
struct FakeCueRow : CueListRow {
    std::string number, label, progress, time;
    double duration = -1;
    bool visible = true;
    int closed = 0;
    void SetCueNumber(const std::string& text) override { number = text; }
    void SetCueLabel(const std::string& text) override { label = text; }
    void SetProgress(const std::string& text) override { progress = text; }
    void SetTime(const std::string& text) override { time = text; }
    void SetDuration(double seconds) override { duration = seconds; }
    void SetVisible(bool value) override { visible = value; }
    void Close() override { ++closed; }
};

// Registers a row factory that keeps every row it makes.
class ScopedCueRows {
public:
    ScopedCueRows();
    ~ScopedCueRows();
    std::vector<std::shared_ptr<FakeCueRow>> made;
};

struct FakeLogRow : LogRowView {
    std::string kind;
    int closed = 0;
    void Close() override { ++closed; }
};

// Registers a log row factory that names the kind of row asked for.
class ScopedLogRows {
public:
    ScopedLogRows();
    ~ScopedLogRows();
    std::vector<std::shared_ptr<FakeLogRow>>& Made();
    UILogList* lastList = nullptr;

private:
    std::shared_ptr<LogRowViewFactory> factory_;
};

}  // namespace showtest
