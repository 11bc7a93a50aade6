#pragma once
// Every case of a test program skips the system's sync (the test main holds a skipping HeldSync
// through each case): beside a busy disk a sync takes up to a second, and what a case reads back
// is the same without it. The suites about the disk (the writer's, the files', the log's writes
// and their recovery) keep real syncs, each saying so once in its file:
//
//     const testsupport::RealSyncs kRealSyncs("FileWriter");
//
// A case on a tmpfs of its own (ZEVRIN_MOUNT_TMPFS) syncs for real from its mount on, and a case
// that makes a HeldSync of its own decides its syncs from then on.
#include <set>
#include <string>

namespace testsupport {

class RealSyncs {
public:
    explicit RealSyncs(const char* suite) { Suites().insert(suite); }
    static bool Keeps(const std::string& suite) { return Suites().count(suite) > 0; }

private:
    static std::set<std::string>& Suites() {
        static std::set<std::string> suites;
        return suites;
    }
};

}  // namespace testsupport
