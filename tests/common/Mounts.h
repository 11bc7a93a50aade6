#pragma once
// Cases that need a small file system of their own (a disk that fills) mount a tmpfs, which
// needs root. Each such case runs again, alone, in a user and mount namespace of its own
// (`unshare -Urm`): root there without root here, and whatever it mounts goes with it, even
// when it dies. With ZEVRIN_REQUIRE_MOUNTS set (CI sets it) a mount that cannot be made fails
// the case, so the guard cannot quietly go; without it the case is skipped under its name.
//
//     TEST(Files, AnAppendTheDiskCannotTakeLeavesTheFileAsItWas) {
//         testsupport::TempFolder folder;
//         ZEVRIN_MOUNT_TMPFS(disk, folder.Path(), "64k");
//         ...
//
// The macro stands where the case's tmpfs was declared: what comes before it runs twice (here,
// then in the namespace), what comes after only where the tmpfs is mounted, and with real syncs:
// a disk of its own is what such a case is about.
#include <string>

#include "tests/common/CaseInChild.h"
#include "tests/common/HeldSync.h"
#include "tests/common/TestSupport.h"

namespace testsupport {

// ZEVRIN_REQUIRE_MOUNTS is set to anything but "" or "0".
bool MountsRequired();

// Runs the current case in a user namespace of its own and says how it went, unless this
// process already is such a run, or cannot make one but is root (then it mounts here: `ran`
// false).
CaseElsewhere RunCaseInMountNamespace();

}  // namespace testsupport

#define ZEVRIN_MOUNT_TMPFS(disk, folder, size)                                        \
    if (const ::testsupport::CaseElsewhere zevrinElsewhere =                          \
            ::testsupport::RunCaseInMountNamespace();                                 \
        zevrinElsewhere.ran) {                                                        \
        if (zevrinElsewhere.skipped) GTEST_SKIP() << zevrinElsewhere.why;             \
        if (!zevrinElsewhere.passed) FAIL() << zevrinElsewhere.why;                   \
        return;                                                                       \
    }                                                                                 \
    ::testsupport::ScopedTmpfs disk((folder), (size));                                \
    if (!disk.Mounted()) {                                                            \
        if (::testsupport::MountsRequired())                                          \
            FAIL() << "cannot mount a tmpfs, and ZEVRIN_REQUIRE_MOUNTS asks for it: " \
                   << disk.Why();                                                     \
        GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Why();                  \
    }                                                                                 \
    ::testsupport::HeldSync zevrinRealSyncs(::testsupport::HeldSync::Mode::Real)
