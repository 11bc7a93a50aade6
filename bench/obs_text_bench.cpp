// One accepted change of a text variable reaching 20 OBS text sources with 200-character
// templates, among 200 variables: the link's scan of the templates, the expansion and the text
// of each SetInputSettings request. Prints "obs text update: X us per change" last.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "obs/OBSMessage.h"
#include "obs/OBSTextSources.h"

namespace {

// Measures one timecode change from store to request text. World fills the variable store and
// builds the templates; TextUpdate then assigns a new TimeCode on each pass, drops inputs whose
// template does not use it, and builds a request from the expanded text of the others. Reporter
// copies the measured time into microsecondsPerChange, which main prints once the run is over.
struct World {
    OBSText::VariableStore variables;
    std::vector<OBSText::TextInput> inputs;

    World() {
        for (int i = 0; i < 200; ++i)
            variables.Assign("Variable" + std::to_string(i), "value " + std::to_string(i));
        for (int s = 0; s < 20; ++s) {
            std::string text = "Cue {{TimeCode}} ";
            // Source s starts at variable 7s, wrapping at 200. The resize pads or cuts to exactly
            // 200 bytes: source 0 reaches 197 and gains three dots, while source 2 reaches 207 and
            // loses its last separator and closing braces.
            for (int v = 0; text.size() < 190; ++v)
                text += "{{Variable" + std::to_string((s * 7 + v) % 200) + "}} – ";
            text.resize(200, '.');
            inputs.push_back({"uuid-" + std::to_string(s), true, text});
        }
        variables.Assign("TimeCode", "00:00:00:00");
    }
};

double microsecondsPerChange = 0;

void TextUpdate(benchmark::State& state) {
    World world;
    std::uint64_t frame = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        ++frame;
        // Consecutive frames give different values (29, then 0), so the store sees a change on
        // each pass; an unchanged value would skip the work being timed.
        const std::string value = "01:02:03:" + std::to_string(frame % 30);
        if (!world.variables.Assign("TimeCode", value)) continue;
        for (const auto& input : world.inputs) {
            if (!OBSText::Uses(input.Template, "TimeCode")) continue;
            bytes += OBSProtocol::SetTextRequestText(
                         input.ByUuid, input.Key, OBSText::Expand(input.Template, world.variables),
                         frame)
                         .size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["us_per_change"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(TextUpdate)->Unit(benchmark::kMicrosecond);

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // The last run with iterations wins; if none has any, the figure stays 0.
        for (const auto& run : runs)
            if (run.iterations > 0)
                microsecondsPerChange = run.GetAdjustedRealTime();  // in the run's unit, us
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("obs text update: %.1f us per change\n", microsecondsPerChange);
    return 0;
}
