// One keystroke in the cue search popup: the search of the recording's event list, the rows
// rebuilt and the height set, for a cue fired 50 times in lists of 10^5 and 10^6 events, one in
// ten a cue. The last line gives the keystroke at 10^5 events; the line before it at 10^6, which
// stays close, as the search goes through the cue index and not the whole list.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "RecordingReporter.h"
#include "fullscreen/EventSearch.h"
#include "platform/DateTime.h"
#include "platform/ListBox.h"
#include "show/CommandLineEvent.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"
#include "show/ShowData.h"

namespace {

constexpr std::int64_t kStartNs = 1781291055LL * 1000000000LL;
constexpr double kSearchedCue = 12;
constexpr int kHits = 50;

// Every tenth event a cue; the searched cue takes 50 of them spread over the list, the others
// are numbered 13 to 1012.
std::shared_ptr<LogEventList> MakeList(std::int64_t count) {
    static const ShowData none;
    auto list = std::make_shared<LogEventList>();
    list->StartTime = platform::DateTime::FromUtcNanoseconds(kStartNs);
    list->LogEvents.reserve(count);
    const std::int64_t cues = count / 10;
    const std::int64_t hitEvery = cues / kHits;
    std::int64_t cueIndex = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        std::shared_ptr<LogEvent> event;
        if (i % 10 == 0) {
            const bool hit = cueIndex % hitEvery == 0 && cueIndex / hitEvery < kHits;
            const double number = hit ? kSearchedCue : 13 + cueIndex % 1000;
            event = std::make_shared<CueEvent>(none, 1, number, 1.0f);
            ++cueIndex;
        } else {
            event = std::make_shared<CommandLineEvent>("Chan 1 At Full Enter", 1);
        }
        event->EventTime = platform::DateTime::FromUtcNanoseconds(kStartNs + i * 10000000LL);
        list->LogEvents.push_back(std::move(event));
    }
    return list;
}

std::shared_ptr<LogEventList> ListOf(std::int64_t count) {
    static std::map<std::int64_t, std::shared_ptr<LogEventList>> made;
    auto& list = made[count];
    if (!list) list = MakeList(count);
    return list;
}

void BM_SearchKeystroke(benchmark::State& state) {
    auto list = ListOf(state.range(0));
    EventSearch popup;
    popup.SetEvents(list);
    // The index is built by the first search, as when the popup's first key arrives.
    popup.CueSearch->setText(QStringLiteral("12"));
    if (popup.SearchResults->RowCount() != kHits + 2) state.SkipWithError("wrong hit count");
    // "12" and "12." both search cue 12; each change rebuilds everything.
    bool point = false;
    for (auto _ : state) {
        point = !point;
        popup.CueSearch->setText(point ? QStringLiteral("12.") : QStringLiteral("12"));
    }
}

BENCHMARK(BM_SearchKeystroke)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "UTC", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double small = reporter.seconds["BM_SearchKeystroke/100000"];
    const double large = reporter.seconds["BM_SearchKeystroke/1000000"];
    benchmark::Shutdown();
    std::printf("search keystroke 1e6 events: %.3f ms\n", large * 1e3);
    std::printf("search keystroke 1e5 events: %.3f ms\n", small * 1e3);
    return 0;
}
