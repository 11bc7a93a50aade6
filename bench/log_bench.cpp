// Reading three hours of log back (30,000 lines: mostly command lines, a few hundred cues with
// their cue data) against a bare simdjson parse of the same lines, the floor for any reader.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "RecordingReporter.h"
#include "log/LogFileWriter.h"
#include "platform/DateTime.h"
#include "show/CommandLineEvent.h"
#include "show/ConnectionEvent.h"
#include "show/CueEvent.h"
#include "show/HourFileReader.h"
#include "show/HourLineCodec.h"
#include "show/LogEventList.h"
#include "show/LogFiles.h"
#include "show/LogRecordScanner.h"
#include "show/MacroEvent.h"
#include "show/ShowData.h"
#include "show/TimeCodeEvent.h"

namespace {

// A temporary folder is filled once with three generated hour files, then the benchmarks time the
// log reader over them, a plain simdjson parse of the same bytes, and single steps of the reader's
// work. TheFixture writes the files on its first call, ahead of the timed loop, and the benchmarks
// that call it share its show, paths and byte count. The reporter keeps the seconds under each
// benchmark's name, and main divides the parse's time by the reader's. The time zone has to be set
// before the fixture is first built.
constexpr int kHours = 3;
constexpr int kLinesPerHour = 10000;
constexpr int kCuesPerHour = 100;

// Owns the folder, the files in it and the show the events refer to. The registered show is a
// pointer to the member, so a Fixture must stay where it was built.
struct Fixture {
    std::filesystem::path folder;
    ShowData show;
    platform::DateTime start{2026, 6, 15, 19, 0, 0};
    std::vector<std::filesystem::path> files;
    std::size_t bytes = 0;

    Fixture() {
        // The random suffix keeps two runs at the same time out of each other's files.
        folder = std::filesystem::temp_directory_path() /
                 ("zevrin-log-bench-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(folder);
        // Must come before Write, which asks LogFilePath where each hour belongs; set later, the
        // files would not land in the temporary folder.
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        RegisteredShow.Set(&show);
        // 400 cues cover the numbers the benchmarks ask for. Every 25th also carries a scene, so
        // cue 50 gets "Scene 2".
        for (int n = 1; n <= 400; ++n) {
            auto cue = show.GetCueByUUID("cue-" + std::to_string(n));
            cue->CueList = 1, cue->ID = n, cue->Label = "Cue label " + std::to_string(n);
            cue->TimeUp = 3000, cue->DelayDown = 500, cue->TimeDown = 5000;
            if (n % 25 == 0) cue->Scene = "Scene " + std::to_string(n / 25);
        }
        Write();
    }
    // Runs at program exit, as the fixture is a static local. The registration is cleared while
    // the show still exists, and the error_code overload keeps a failed delete from throwing out
    // of the destructor.
    ~Fixture() {
        RegisteredShow.Clear();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    // Builds each hour's text in memory and writes it in one go, recording the path and size that
    // the benchmarks use later.
    void Write() {
        const char* commands[] = {
            "LIVE: Cue 12 : Chan 1 Thru 10 At Full #",
            "LIVE: Intensity Palette 3 : Group 4 Intensity Palette 3 #",
            "BLIND: Preset 7 : Chan 101 Thru 140 Color Palette 2 #",
            "LIVE: Cue 45.5 : Chan 21 At 50 Sneak Time 0:05 #",
            "LIVE: Chan 1 Thru 200 Out #",
            "PATCH: Chan 301 : Address 2/101 #",
        };
        // A fixed seed, so repeated runs of one build write the same mix and their times can be
        // compared.
        std::mt19937 random(7);
        // Kept across the hours: the 297 cues of three hours are numbered 1 to 297, and the wrap
        // at 400 matters only with more hours or cues.
        double cueNumber = 1;
        for (int hour = 0; hour < kHours; ++hour) {
            const platform::DateTime hourStart = start.AddHours(hour);
            std::string text = HourLineCodec::FormatLine(
                hourStart.SecondsFrom1970(),
                platform::Json{{"EventType", "FileCreated"},
                               {"TimeStamp", hourStart.SecondsFrom1970()}});
            for (int line = 1; line < kLinesPerHour; ++line) {
                const platform::DateTime moment =
                    hourStart.AddSeconds(3600.0 * line / kLinesPerHour);
                std::unique_ptr<LogEvent> event;
                // The first matching case wins. An hour gets 99 cues, 10 macros (997 to 9,970), 5
                // connections, 3 time codes, and command lines for the remaining 9,882.
                if (line % (kLinesPerHour / kCuesPerHour) == 0) {
                    event = std::make_unique<CueEvent>(show, 1, cueNumber, 0.0f);
                    cueNumber = cueNumber >= 400 ? 1 : cueNumber + 1;
                } else if (line % 997 == 0) {
                    event = std::make_unique<MacroEvent>(801, "Macro 801 House to half");
                } else if (line % 1999 == 0) {
                    event =
                        std::make_unique<ConnectionEvent>("Connected to 10.101.1.100", false, true);
                } else if (line % 2503 == 0) {
                    event = std::make_unique<TimeCodeEvent>(1, 2, 3, 4, 25.0);
                } else {
                    event = std::make_unique<CommandLineEvent>(
                        commands[random() % std::size(commands)], 1 + random() % 3);
                }
                // The events above are made without a time, so the logged moment has to be in
                // place before Dict() is written out.
                event->EventTime = moment;
                text += HourLineCodec::FormatLine(moment.SecondsFrom1970(), *event->Dict());
            }
            const auto path = LogFilePath(hourStart);
            // The temporary stream closes at the end of this statement, so the file is complete
            // before anything reads it.
            std::ofstream(path, std::ios::binary) << text;
            files.push_back(path);
            bytes += text.size();
        }
    }
};

// Built on the first call and shared from then on. Benchmarks call it before their timed loop, so
// writing the files is not measured.
Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_GetLogEvents(benchmark::State& state) {
    Fixture& f = TheFixture();
    std::int64_t events = 0;
    for (auto _ : state) {
        // The window is 10,799 s long and ends inside the third hour. That hour's last two lines,
        // at 3,599.28 s and 3,599.64 s, lie past its end.
        auto list = GetLogEvents(f.show, f.start, kHours * 3600.0 - 1);
        events = list->Count();
        benchmark::DoNotOptimize(list);
    }
    state.counters["events"] = static_cast<double>(events);
    // The invariant rate multiplies the lines of one pass by the iterations and divides by the
    // time; the inversion turns that into time per line, held in seconds. A pass of 30 ms gives
    // 1e-6.
    state.counters["ns/line"] = benchmark::Counter(
        static_cast<double>(kHours * kLinesPerHour),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

// The floor: load each file, cut it into lines and parse every record with simdjson.
void BM_SimdjsonParse(benchmark::State& state) {
    Fixture& f = TheFixture();
    simdjson::dom::parser parser;
    std::size_t objects = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports the records of one pass and not their sum
        // over the iterations.
        objects = 0;
        for (const auto& path : f.files) {
            simdjson::padded_string file;
            if (simdjson::padded_string::load(path.string()).get(file)) std::abort();
            std::string_view data(file.data(), file.size());
            while (!data.empty()) {
                const std::size_t newline = data.find('\n');
                const std::string_view line = data.substr(0, newline);
                // The first colon ends the stamp; the record starts two characters on, after the
                // space. Later colons belong to the JSON.
                const std::size_t colon = line.find(':');
                if (colon != std::string_view::npos) {
                    simdjson::dom::element record;
                    // The last argument leaves the padding to simdjson, since a line inside the
                    // file is followed by the next line. get() returns an error code, so zero
                    // counts as a parsed record.
                    if (!parser.parse(line.data() + colon + 2, line.size() - colon - 2, true)
                             .get(record))
                        ++objects;
                }
                if (newline == std::string_view::npos) break;
                data.remove_prefix(newline + 1);
            }
        }
        benchmark::DoNotOptimize(objects);
    }
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["ns/line"] = benchmark::Counter(
        static_cast<double>(kHours * kLinesPerHour),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

// Where the reader's time goes, step by step.

std::vector<std::string> RecordTexts(const Fixture& f) {
    std::vector<std::string> records;
    for (const auto& path : f.files) {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            records.push_back(line.substr(line.find(':') + 2));
    }
    return records;
}

// Loading the files, cutting the lines and reading their stamps: windows of no length between
// two lines, one in each hour, so every line is looked at and none is kept.
void BM_PartReadAndStamps(benchmark::State& state) {
    Fixture& f = TheFixture();
    for (auto _ : state) {
        for (int hour = 0; hour < kHours; ++hour) {
            // 0.1 s falls between an hour's first line at 0 s and its second at 0.36 s.
            auto list = GetLogEvents(f.show, f.start.AddSeconds(hour * 3600.0 + 0.1), 0);
            benchmark::DoNotOptimize(list);
        }
    }
}

void BM_PartScanRecords(benchmark::State& state) {
    // The records are cut out before the loop, so file reading and line splitting stay out of the
    // measured time.
    const std::vector<std::string> records = RecordTexts(TheFixture());
    LogRecordFields fields;  // kept from line to line, as the reader keeps it
    for (auto _ : state) {
        std::size_t good = 0;
        for (const auto& record : records) good += ScanLogRecord(record, fields);
        benchmark::DoNotOptimize(good);
    }
}

// For comparison: the JSON library building each record as a document.
void BM_RefJsonLibraryParse(benchmark::State& state) {
    const std::vector<std::string> records = RecordTexts(TheFixture());
    for (auto _ : state) {
        std::size_t good = 0;
        for (const auto& record : records) good += platform::Json::parse(record).size();
        benchmark::DoNotOptimize(good);
    }
}

// The reader makes its events with their logged time, so no event reads the clock.
void BM_PartCommandLineEvents(benchmark::State& state) {
    const platform::DateTime time = platform::DateTime::FromSecondsSince1970(1781550000.0);
    for (auto _ : state) {
        for (int i = 0; i < kHours * kLinesPerHour; ++i) {
            CommandLineEvent event("LIVE: Cue 45.5 : Chan 21 At 50 Sneak Time 0:05 #", 1, time);
            benchmark::DoNotOptimize(event.TargetID);
        }
    }
}

// The logged times, the local offset asked for once or twice an hour.
void BM_PartEventTimes(benchmark::State& state) {
    for (auto _ : state) {
        // Made anew on each pass, so every pass pays for its own offset lookups.
        platform::DateTime::LocalOffsets offsets;
        for (int i = 0; i < kHours * kLinesPerHour; ++i) {
            // 30,000 steps of 0.36 s span the same three hours as the files.
            auto time = platform::DateTime::FromSecondsSince1970(1781550000.0 + i * 0.36, offsets);
            benchmark::DoNotOptimize(time);
        }
    }
}

void BM_PartCueEvents(benchmark::State& state) {
    Fixture& f = TheFixture();
    for (auto _ : state) {
        for (int i = 0; i < kHours * kCuesPerHour; ++i) {
            // 300 events a pass, so the numbers run from 1 to 300, all among the fixture's 400
            // cues.
            CueEvent event(f.show, 1, 1 + i % 400, 0.0f);
            benchmark::DoNotOptimize(event.Duration);
        }
    }
}

// main finds the first two results by these exact names. An Arg or Iterations added here would
// change the name and so the key.
BENCHMARK(BM_GetLogEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartReadAndStamps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartScanRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefJsonLibraryParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartCommandLineEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartEventTimes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartCueEvents)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The fixture's start is a local time and is built only when a benchmark first needs it, so
    // setting the zone here covers both writing and reading the files.
    setenv("TZ", "Europe/Berlin", 1);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double reader = reporter.seconds["BM_GetLogEvents"];
    const double floor = reporter.seconds["BM_SimdjsonParse"];
    benchmark::Shutdown();
    // A speed ratio: above 1 the reader is faster than simdjson's parse alone.
    std::printf("log read speed vs simdjson parse: %.2fx\n", reader > 0 ? floor / reader : 0.0);
    return 0;
}
