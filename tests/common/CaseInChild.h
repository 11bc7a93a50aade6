#pragma once
// A case whose fault could end its process (a library's thread meeting a hostile file, a fault
// made on a decode thread) runs again, alone, in a child process of its own: if that ends the
// child, the case fails saying how, and the other cases of its program still run and report.
//
//     TEST(MovieViewFault, AFaultOnADecodeThreadFailsThatMovieAloneAndIsReported) {
//         ZEVRIN_IN_CHILD_PROCESS();
//         ...
//
// What comes before the macro runs in both processes; what comes after, in the child alone.
#include <string>
#include <vector>

namespace testsupport {

// How the current case went when run in a process of its own.
struct CaseElsewhere {
    bool ran = false;  // false: run it here, this process is the child
    bool passed = false;
    bool skipped = false;
    std::string why;  // what the run said, for a failure or a skip
};

// Runs the current case, alone and once, as `wrapper` followed by this program's own command,
// with `marker` set in the child's environment; `where` names the child in what it says.
CaseElsewhere RunCaseElsewhere(const std::vector<std::string>& wrapper, const char* marker,
                               const std::string& where, int deadlineMs);

// Runs the current case in a child process, unless this process is that child.
CaseElsewhere RunCaseInChildProcess();

}  // namespace testsupport

#define ZEVRIN_IN_CHILD_PROCESS()                                                                \
    if (const ::testsupport::CaseElsewhere zevrinChild = ::testsupport::RunCaseInChildProcess(); \
        zevrinChild.ran) {                                                                       \
        if (zevrinChild.skipped) GTEST_SKIP() << zevrinChild.why;                                \
        if (!zevrinChild.passed) FAIL() << zevrinChild.why;                                      \
        return;                                                                                  \
    }
