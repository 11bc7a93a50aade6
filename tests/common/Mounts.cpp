#include "tests/common/Mounts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "tests/common/Spawn.h"

namespace testsupport {

namespace {

// Marks the run of one case inside its own namespace, so it mounts instead of starting another.
constexpr const char* kInNamespace = "ZEVRIN_IN_MOUNT_NAMESPACE";
// A case that mounts a tmpfs and fills it takes a second or two; a loaded machine, many more.
constexpr int kCaseDeadlineMs = 120000;

// unshare(1) runs the command in new user and mount namespaces, as root there.
const std::vector<std::string> kUnshareProbe = {"unshare", "-Urm", "true"};

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

struct Probe {
    bool works = false;
    std::string why;
};

// Whether this machine lets us make the namespaces at all; asked once per program.
const Probe& UnshareProbe() {
    static const Probe probe = [] {
        SpawnOptions options;
        options.mergeErrors = true;
        options.deadlineMs = kCaseDeadlineMs;
        const SpawnResult run = RunToEnd(kUnshareProbe, options);
        Probe result;
        result.works = run.Ok();
        if (!run.ended) {
            result.why = "unshare -Urm true did not end within 120 s";
        } else if (!result.works) {
            const std::string how =
                run.exitCode >= 0 ? "exit " + std::to_string(run.exitCode) : run.why;
            result.why = "unshare -Urm failed (" + how + "): " + Trimmed(run.output);
        }
        return result;
    }();
    return probe;
}

CaseElsewhere Unavailable(const std::string& why) {
    CaseElsewhere run;
    run.ran = true;
    run.skipped = !MountsRequired();
    run.why = run.skipped ? "cannot mount a tmpfs here: " + why
                          : "cannot mount a tmpfs, and ZEVRIN_REQUIRE_MOUNTS asks for it: " + why;
    return run;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The message of the run's skip: the lines gtest prints between "Skipped" and the case's name.
std::string SkipMessage(const std::string& output, const std::string& name) {
    const std::string marker = "Skipped\n";
    const std::size_t end = output.find("[  SKIPPED ] " + name);
    const std::size_t start = output.rfind(marker, end);
    if (start == std::string::npos || end == std::string::npos) return "skipped";
    std::string message = output.substr(start + marker.size(), end - start - marker.size());
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

}  // namespace

bool MountsRequired() {
    const char* value = std::getenv("ZEVRIN_REQUIRE_MOUNTS");
    return value && *value && std::string_view(value) != "0";
}

CaseElsewhere RunCaseInMountNamespace() {
    if (std::getenv(kInNamespace)) return {};
    const Probe& probe = UnshareProbe();
    if (!probe.works) {
        // Root may still mount here, as before namespaces; the mount then lives in ours.
        if (geteuid() == 0) return {};
        return Unavailable(probe.why);
    }

    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    SpawnOptions options;
    options.mergeErrors = true;
    options.deadlineMs = kCaseDeadlineMs;
    options.environment[kInNamespace] = "1";
    // The run is this one case, once, with nothing written where this run writes.
    for (const char* variable : {"GTEST_FILTER", "GTEST_REPEAT", "GTEST_SHUFFLE", "GTEST_OUTPUT",
                                 "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"})
        options.environment[variable] = std::nullopt;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    const SpawnResult run = RunToEnd({"unshare", "-Urm", program, "--gtest_filter=" + name,
                                      "--gtest_also_run_disabled_tests", "--gtest_color=no"},
                                     options);
    CaseElsewhere result;
    result.ran = true;
    const bool ended = run.ended;
    const std::string& output = run.output;
    if (!ended) {
        result.why = name + " did not end within 120 s in its own namespace; it wrote:\n" + output;
    } else if (run.Ok() && Contains(output, "[       OK ] " + name)) {
        result.passed = true;
    } else if (run.Ok() && Contains(output, "[  SKIPPED ] " + name)) {
        result.skipped = true;
        result.why = SkipMessage(output, name);
    } else {
        result.why = name + " failed in its own namespace (" + run.why + "); it wrote:\n" + output;
    }
    return result;
}

}  // namespace testsupport
