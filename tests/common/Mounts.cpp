#include "tests/common/Mounts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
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

    return RunCaseElsewhere({"unshare", "-Urm"}, kInNamespace, "in its own namespace",
                            kCaseDeadlineMs);
}

}  // namespace testsupport
