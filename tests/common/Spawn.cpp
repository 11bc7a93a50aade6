/*
 * Starts a child with its output sent to temporary files, polls until it ends or its deadline
 * passes, and turns its wait status into a SpawnResult. The child's environment and arguments are
 * first built as strings, then lent to the spawn call as null-ended pointer arrays. The files are
 * read only once the child is gone, so the output is whole, including what a killed child had
 * written.
 */
#include "tests/common/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryFile>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace testsupport {
namespace {

// Inherited entries named in the options are left out before the new ones are added, so an
// override appears once: with TZ set to UTC, an inherited "TZ=CET" is skipped and "TZ=UTC"
// appended. A nullopt is skipped in both loops, which removes the variable.
std::vector<std::string> ChildEnvironment(const SpawnOptions& options) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string line = *entry;
        const std::string name = line.substr(0, line.find('='));
        if (!options.environment.count(name)) result.push_back(line);
    }
    for (const auto& [name, value] : options.environment) {
        if (value) result.push_back(name + "=" + *value);
    }
    return result;
}

// The pointers lead into the strings' own buffers, so `words` must outlive them unchanged.
std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

SpawnResult RunToEnd(const std::vector<std::string>& words, const SpawnOptions& options) {
    SpawnResult result;
    // Files, not pipes: a child that writes much never waits on us.
    QTemporaryFile out;
    QTemporaryFile err;
    if (!out.open() || !err.open()) {
        result.why = "no files for the program's output";
        return result;
    }
    const QByteArray outPath = QFile::encodeName(out.fileName());
    const QByteArray errPath = QFile::encodeName(err.fileName());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_TRUNC, 0);
    if (options.mergeErrors) {
        // Must come after the opening of 1, as the actions run in order. Sharing one descriptor's
        // offset keeps the two streams from overwriting each other.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_TRUNC, 0);
    }
    std::vector<std::string> argumentWords = words;
    std::vector<std::string> environmentWords = ChildEnvironment(options);
    std::vector<char*> argv = Pointers(argumentWords);
    std::vector<char*> envp = Pointers(environmentWords);
    pid_t child = 0;
    // Gives the error number as its result, hence strerror(spawned) and not errno below.
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.why = words[0] + " not started: " + std::strerror(spawned);
        return result;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.deadlineMs);
    int status = 0;
    for (;;) {
        const pid_t waited = waitpid(child, &status, WNOHANG);
        if (waited == child) {
            result.ended = true;
            break;
        }
        if (waited < 0 && errno != EINTR) {
            result.why = words[0] + " not waited for: " + std::strerror(errno);
            return result;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // Reaps the killed child; `ended` stays false whatever status this gives.
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Our own handle still stands at the start of the file, since the child wrote through a
    // separate one.
    result.output = out.readAll().toStdString();
    result.errors = err.readAll().toStdString();
    if (!result.ended) {
        result.why =
            words[0] + " did not end within " + std::to_string(options.deadlineMs / 1000) + " s";
    } else if (!WIFEXITED(status)) {
        // `ended` is true here but `exitCode` keeps its -1.
        result.why = words[0] + " ended by signal " + std::to_string(WTERMSIG(status));
    } else {
        result.exitCode = WEXITSTATUS(status);
        if (result.exitCode != 0)
            result.why = words[0] + " exited with " + std::to_string(result.exitCode);
    }
    return result;
}

}  // namespace testsupport
