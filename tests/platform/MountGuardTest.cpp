// The guard of the cases that need a tmpfs: each runs in a namespace of its own, needing no
// root and leaving nothing mounted; where no mount can be made it fails when mounts are
// required and is skipped under its name when not. The disabled cases are run only by the
// table below, in a test program of their own.
#include <gtest/gtest.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tests/common/Mounts.h"
#include "tests/common/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr long kTmpfsMagic = 0x01021994;

std::string MountNamespace() { return fs::read_symlink("/proc/self/ns/mnt").string(); }

// What follows the word on its line of the output, or "".
std::string After(const std::string& output, const std::string& word) {
    const std::size_t at = output.find(word + " ");
    if (at == std::string::npos) return "";
    const std::size_t from = at + word.size() + 1;
    return output.substr(from, output.find('\n', from) - from);
}

std::string MountTable() {
    std::ifstream in("/proc/self/mountinfo");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(MountGuard, DISABLED_MountsOverAMissingFolder) {
    ZEVRIN_MOUNT_TMPFS(disk, "/nonexistent/zevrin-mount-guard", "64k");
    ADD_FAILURE() << "mounted over a folder that is not there";
}

TEST(MountGuard, DISABLED_MountsATmpfs) {
    testsupport::TempFolder folder;
    ZEVRIN_MOUNT_TMPFS(disk, folder.Path(), "64k");
    struct statfs info {};
    ASSERT_EQ(statfs(folder.Path().c_str(), &info), 0);
    EXPECT_EQ(info.f_type, kTmpfsMagic);
    std::cout << "MOUNTED " << folder.Path().string() << "\nNAMESPACE " << MountNamespace() << "\n";
}

namespace {

struct CaseRun {
    int exitCode = -1;
    std::string output;
};

// The disabled case, alone, in a fresh run of this program: as nobody or as us, and with an
// unshare that always fails or the real one.
CaseRun RunCase(const std::string& name, bool required, bool asNobody, bool unshareFails,
                const fs::path& fakeBin) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("GTEST_FILTER");
    environment.remove("ZEVRIN_IN_MOUNT_NAMESPACE");
    if (required) {
        environment.insert("ZEVRIN_REQUIRE_MOUNTS", "1");
    } else {
        environment.remove("ZEVRIN_REQUIRE_MOUNTS");
    }
    if (unshareFails)
        environment.insert(
            "PATH", QString::fromStdString(fakeBin.string()) + ":" + environment.value("PATH"));
    QStringList arguments;
    if (asNobody)
        arguments << "--reuid=65534"
                  << "--regid=65534"
                  << "--clear-groups";
    // Nobody may not reach the build folder: a copy of this program beside the fake unshare.
    const fs::path program =
        asNobody ? fakeBin / "test_program" : fs::read_symlink("/proc/self/exe");
    arguments << QString::fromStdString(program.string()) << "--gtest_also_run_disabled_tests"
              << "--gtest_color=no"
              << QString::fromStdString("--gtest_filter=MountGuard.DISABLED_" + name);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (asNobody) {
        process.start("setpriv", arguments);
    } else {
        process.start(arguments.takeFirst(), arguments);
    }
    CaseRun run;
    if (!process.waitForStarted(120000) || !process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        run.output =
            "MountGuard." + name + " did not end within 120 s: " + process.readAll().toStdString();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAll().toStdString();
    return run;
}

}  // namespace

TEST(MountGuard, FailsWhereMountsAreRequiredAndSkipsByNameWhereNot) {
    // Who is not root cannot take a user's identity to try without it.
    const bool root = geteuid() == 0;
    testsupport::TempFolder fakeBin;
    {
        std::ofstream script(fakeBin.Path() / "unshare");
        script
            << "#!/bin/sh\necho 'unshare: unshare failed: Operation not permitted' >&2\nexit 1\n";
    }
    fs::permissions(fakeBin.Path(), fs::perms::all);
    fs::permissions(fakeBin.Path() / "unshare", fs::perms::all);
    if (root) {
        fs::copy_file(fs::read_symlink("/proc/self/exe"), fakeBin.Path() / "test_program");
        fs::permissions(fakeBin.Path() / "test_program", fs::perms::all);
    }

    struct Case {
        const char* name;
        const char* mounts;  // the disabled case run
        bool required, asNobody, unshareFails;
        bool passes;
        const char* says;  // in the run's output
        bool ownNamespace;
    };
    const Case kCases[] = {
        {"mounted in a namespace", "MountsATmpfs", true, false, false, true, "[       OK ]", true},
        {"mounted without root", "MountsATmpfs", true, true, false, true, "[       OK ]", true},
        {"no mount, required", "MountsOverAMissingFolder", true, false, false, false,
         "ZEVRIN_REQUIRE_MOUNTS asks for it", true},
        {"no mount, not required", "MountsOverAMissingFolder", false, false, false, true,
         "[  SKIPPED ] MountGuard.DISABLED_MountsOverAMissingFolder", true},
        {"no namespace, required", "MountsATmpfs", true, true, true, false,
         "unshare -Urm failed (exit 1): unshare: unshare failed: Operation not permitted", false},
        {"no namespace, not required", "MountsATmpfs", false, true, true, true,
         "[  SKIPPED ] MountGuard.DISABLED_MountsATmpfs", false},
        {"no namespace but root", "MountsATmpfs", true, false, true, true, "[       OK ]", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if ((c.asNobody || c.unshareFails) && !root) continue;
        const CaseRun run =
            RunCase(c.mounts, c.required, c.asNobody, c.unshareFails, fakeBin.Path());
        EXPECT_EQ(run.exitCode == 0, c.passes) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        // What a run mounted is gone with it, and its namespace was its own where one could be
        // made.
        const std::string path = After(run.output, "MOUNTED");
        if (path.empty()) continue;
        EXPECT_EQ(MountTable().find(path), std::string::npos) << path;
        EXPECT_EQ(After(run.output, "NAMESPACE") != MountNamespace(), c.ownNamespace);
    }
}
