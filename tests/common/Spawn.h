#pragma once
// Runs a program to its end through posix_spawn rather than QProcess: Qt 6.4 starts its children
// with a vfork whose child runs ThreadSanitizer's hooks in this process's memory, after which TSan
// no longer sees the main thread's locks and reports locked hand-overs as races.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct SpawnOptions {
    // Variables set (a value) or removed (nullopt) for the child only.
    std::map<std::string, std::optional<std::string>> environment;
    // Standard error joins standard output rather than being kept apart.
    bool mergeErrors = false;
    // After this long the child is killed and the run counts as not ended.
    int deadlineMs = 120000;
};

struct SpawnResult {
    // Empty when the program ran and exited with status 0.
    std::string why;
    bool ended = false;
    int exitCode = -1;
    std::string output;
    std::string errors;
    bool Ok() const { return why.empty(); }
};

// `words[0]` is looked up on PATH.
SpawnResult RunToEnd(const std::vector<std::string>& words, const SpawnOptions& options = {});

}  // namespace testsupport
