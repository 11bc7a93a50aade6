#include "tests/common/CaseInChild.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/common/Spawn.h"

namespace testsupport {
namespace {

// Marks the child's run of a case, so it runs the case rather than starting another child.
constexpr const char* kInChild = "ZEVRIN_CASE_IN_CHILD";
// A movie case takes seconds; a loaded machine, many more.
constexpr int kChildDeadlineMs = 240000;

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

CaseElsewhere RunCaseElsewhere(const std::vector<std::string>& wrapper, const char* marker,
                               const std::string& where, int deadlineMs) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    SpawnOptions options;
    options.mergeErrors = true;
    options.deadlineMs = deadlineMs;
    options.environment[marker] = "1";
    // The run is this one case, once, with nothing written where this run writes.
    for (const char* variable : {"GTEST_FILTER", "GTEST_REPEAT", "GTEST_SHUFFLE", "GTEST_OUTPUT",
                                 "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"})
        options.environment[variable] = std::nullopt;
    std::vector<std::string> words = wrapper;
    words.insert(words.end(),
                 {std::filesystem::read_symlink("/proc/self/exe").string(),
                  "--gtest_filter=" + name, "--gtest_also_run_disabled_tests", "--gtest_color=no"});
    const SpawnResult run = RunToEnd(words, options);
    CaseElsewhere result;
    result.ran = true;
    const std::string& output = run.output;
    if (!run.ended) {
        result.why = name + " did not end within " + std::to_string(deadlineMs / 1000) + " s " +
                     where + "; it wrote:\n" + output;
    } else if (run.Ok() && Contains(output, "[       OK ] " + name)) {
        result.passed = true;
    } else if (run.Ok() && Contains(output, "[  SKIPPED ] " + name)) {
        result.skipped = true;
        result.why = SkipMessage(output, name);
    } else {
        result.why = name + " failed " + where + " (" + run.why + "); it wrote:\n" + output;
    }
    return result;
}

CaseElsewhere RunCaseInChildProcess() {
    if (std::getenv(kInChild)) return {};
    return RunCaseElsewhere({}, kInChild, "in a process of its own", kChildDeadlineMs);
}

}  // namespace testsupport
