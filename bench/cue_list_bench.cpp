// The cue list's redraw over a large cue table in a 561-pixel list: a 30-pixel scroll (no
// recalculation) and a recalculating redraw, as after every sync reply and progress report.
// Goals: scroll at most 0.5 ms at 2,000 cues and 2.5 ms at 10,000; recalculating at most 0.7
// and 3 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "RecordingReporter.h"
#include "cues/UICueList.h"
#include "cues/UICueListCue.h"
#include "show/ShowData.h"

namespace {

// A table of `count` entries in console order: every tenth a part of the cue before it, every
// tenth cue starting a scene and every twentieth ending one.
void FillShow(ShowData& show, int count) {
    show.Cues.clear();
    int number = 0;
    for (int i = 0; i < count; ++i) {
        auto cue = std::make_shared<EOSTargetCue>();
        if (i % 10 == 9) {
            cue->ID = number;
            cue->Part = 1;
        } else {
            ++number;
            cue->ID = number;
            if (number % 10 == 1) cue->Scene = "Scene " + std::to_string(number / 10 + 1);
            cue->SceneEnd = number % 20 == 0;
        }
        cue->Label = "Cue " + std::to_string(number);
        cue->TimeUp = 3000;
        show.Cues.push_back(cue);
    }
}

// A list over a show of the given size, its active cue half-way down and running.
struct Fixture {
    explicit Fixture(int count) {
        RegisteredShow.Set(&show);
        UIContainerList::RowFactory.Set(MakeCueRowFactory());
        CueListRow::Factories.Set(&UICueListCue::MakeStandalone);
        FillShow(show, count);
        list.resize(300, 561);
        list.ActiveCue = count * 9 / 20;
        list.Progress = 0.5f;
        list.Redraw(true);
    }
    ~Fixture() {
        UIContainerList::RowFactory.Clear();
        CueListRow::Factories.Clear();
        RegisteredShow.Clear();
    }
    ShowData show;
    UICueList list;
};

void BM_Scroll(benchmark::State& state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    UICueList& list = fixture.list;
    int step = 30;
    for (auto _ : state) {
        int next = list.ScrollValue() + step;
        if (next > list.ScrollMax() || next < 0) {
            step = -step;
            next = list.ScrollValue() + step;
        }
        list.SetScrollValue(next);  // redraws without recalculating
        // What the event loop does between redraws: deletes the rows that left.
        QCoreApplication::sendPostedEvents();
    }
    state.counters["rows"] = static_cast<double>(list.Rows().size());
}

void BM_Recalculate(benchmark::State& state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    UICueList& list = fixture.list;
    list.SetScrollValue(list.ScrollMax() / 3);
    float progress = 0;
    for (auto _ : state) {
        progress = progress >= 0.99f ? 0 : progress + 0.01f;
        list.Progress = progress;
        list.Redraw(true);
        QCoreApplication::sendPostedEvents();
    }
}

BENCHMARK(BM_Scroll)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recalculate)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto& [name, seconds] : reporter.seconds) {
        std::printf("%s: %.3f ms\n", name.c_str(), seconds * 1e3);
    }
    std::printf("cue list redraw at 10000 cues: %.2f ms\n",
                reporter.seconds["BM_Recalculate/10000"] * 1e3);
    return 0;
}
