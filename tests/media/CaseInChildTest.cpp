// A case that can end its process runs in a child of its own: a decode thread that ends the child
// fails that case alone, saying how, and the program's next case still runs and reports.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "media/MovieEngine.h"
#include "media/MovieView.h"
#include "tests/common/CaseInChild.h"
#include "tests/common/Movies.h"
#include "tests/common/Spawn.h"
#include "tests/common/TestSupport.h"

namespace {

// A fault no catch takes, as a library's crash on a hostile file is.
void EndTheProcessAtOpen(platform::DecodeStep step) {
    if (step == platform::DecodeStep::Open) std::raise(SIGSEGV);
}

}  // namespace

// Run only by the case below, which reads what they report.
TEST(CaseInChildRun, DISABLED_AMovieWhoseDecodeThreadEndsTheProcess) {
    ZEVRIN_IN_CHILD_PROCESS();
    platform::ReplaceDecodeHold(&EndTheProcessAtOpen);
    platform::MovieView view;
    view.SetMovie(platform::Movie(testsupport::TestMovies().mp4));
    testsupport::WaitFor([] { return false; }, testsupport::kSlowFactMs, "the process to end");
}

TEST(CaseInChildRun, DISABLED_TheCaseAfterIt) { SUCCEED(); }

TEST(CaseInChild, ADecodeThreadThatEndsItsProcessFailsThatCaseAloneAndTheNextStillReports) {
    testsupport::SpawnOptions options;
    options.mergeErrors = true;
    options.environment["GTEST_FILTER"] = std::nullopt;
    const testsupport::SpawnResult run = testsupport::RunToEnd(
        {std::filesystem::read_symlink("/proc/self/exe").string(),
         "--gtest_filter=CaseInChildRun.*", "--gtest_also_run_disabled_tests", "--gtest_color=no"},
        options);
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exitCode, 1) << run.why << "\n" << run.output;
    const auto has = [&](const std::string& text) {
        return run.output.find(text) != std::string::npos;
    };
    EXPECT_TRUE(has("[  FAILED  ] CaseInChildRun.DISABLED_AMovieWhoseDecodeThreadEndsTheProcess"))
        << run.output;
    // How the child ended: by the signal, or by a sanitizer's exit on it.
    const std::string said =
        "DISABLED_AMovieWhoseDecodeThreadEndsTheProcess failed in a process "
        "of its own (";
    const std::size_t at = run.output.find(said);
    ASSERT_NE(at, std::string::npos) << run.output;
    const std::string how = run.output.substr(at + said.size(), 200);
    EXPECT_TRUE(how.find("ended by signal " + std::to_string(SIGSEGV) + ")") != std::string::npos ||
                how.find("exited with") != std::string::npos)
        << how;
    EXPECT_TRUE(has("[       OK ] CaseInChildRun.DISABLED_TheCaseAfterIt")) << run.output;
}
