// The test programs' watchdog: a hold of the window thread inside the media libraries fails a
// case only when two looks a second apart find it there, and a library's one-time set-up is
// passed over.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/Watchdog.h"

namespace {

// A window-thread stack as the watchdog takes it: the frames given, innermost first, then main.
std::string StackThrough(std::initializer_list<const char*> frames) {
    std::string stack;
    for (const char* frame : frames) stack += std::string("  ") + frame + " [0x7f0000000000]\n";
    return stack + "  test_mainwindow(main+0x1c7) [0x5555555ef817]\n";
}

}  // namespace

TEST(Watchdog, TellsAMediaHoldFromALibrarysOneTimeSetUp) {
    struct Case {
        const char* name;
        std::string stack;
        bool held;
    };
    const Case kCases[] = {
        {"a decode",
         StackThrough({"/lib/x86_64-linux-gnu/libavcodec.so.59(avcodec_send_packet+0x1f)",
                       "test_mainwindow(+0x352ce0)"}),
         true},
        {"a GStreamer pipeline's state change",
         StackThrough({"/lib/x86_64-linux-gnu/libgstreamer-1.0.so.0(gst_element_set_state+0x4c)",
                       "/lib/x86_64-linux-gnu/libQt6Multimedia.so.6(+0x8e0c1)"}),
         true},
        {"the first capture session's element classes",
         StackThrough(
             {"/lib/x86_64-linux-gnu/libgobject-2.0.so.0(+0x3b1bd)",
              "/lib/x86_64-linux-gnu/libgobject-2.0.so.0(g_type_class_ref+0x2)",
              "/lib/x86_64-linux-gnu/libgstreamer-1.0.so.0(+0x6fc1f)",
              "/lib/x86_64-linux-gnu/libgstreamer-1.0.so.0(gst_element_factory_make_full+0x84)",
              "/usr/lib/x86_64-linux-gnu/qt6/plugins/multimedia/"
              "libgstreamermediaplugin.so(+0x3a84a)",
              "/lib/x86_64-linux-gnu/"
              "libQt6Multimedia.so.6(_ZN20QMediaCaptureSessionC1EP7QObject+0xdf)"}),
         false},
        {"GStreamer's start",
         StackThrough({"/lib/x86_64-linux-gnu/libgstreamer-1.0.so.0(gst_init+0x24)",
                       "/lib/x86_64-linux-gnu/"
                       "libQt6Multimedia.so.6(_ZN25QPlatformMediaIntegration8instanceEv+0x30a)"}),
         false},
        {"our own code", StackThrough({"test_mainwindow(+0x21e506)"}), false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testsupport::watchdog::HeldInMedia(c.stack), c.held);
    }
}

// One loose real-time check, since the watchdog's looks are real time: the window thread held
// inside libavutil past the first look but not to the second fails nothing; held on, it does.
TEST(Watchdog, AHoldInTheMediaLibrariesFailsACaseOnlyWhenSeenTwice) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "the watchdog is off under ThreadSanitizer";
#endif
    using Sleep = int (*)(unsigned microseconds);
    const auto sleepInLibav = reinterpret_cast<Sleep>(dlsym(RTLD_DEFAULT, "av_usleep"));
    ASSERT_NE(sleepInLibav, nullptr) << "libavutil is not loaded";
    // Holds the window thread inside libavutil until the time is up or the watchdog has failed
    // the hold; the holds it failed, taken off so that they fail nothing else.
    const auto hold = [&](int ms, std::vector<std::string>& failed) {
        // The loop turns first, long enough for the watchdog to see it turn.
        QElapsedTimer turning;
        turning.start();
        ASSERT_TRUE(testsupport::WaitFor([&] { return turning.elapsed() >= 300; }));
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < ms && failed.empty()) {
            sleepInLibav(10000);
            failed = testsupport::watchdog::TakeMediaStalls();
        }
        const qint64 heldMs = held.elapsed();
        ASSERT_TRUE(testsupport::RunQueuedWork());
        for (const std::string& stack : testsupport::watchdog::TakeMediaStalls())
            failed.push_back(stack);
        if (!failed.empty()) {
            EXPECT_GE(heldMs, 1500) << "failed before a second look";
        }
    };

    std::vector<std::string> failed;
    hold(1300, failed);
    EXPECT_TRUE(failed.empty()) << failed.front();

    hold(30000, failed);
    ASSERT_EQ(failed.size(), 1u);
    const std::string& stacks = failed.front();
    const auto second = stacks.find("a second later");
    ASSERT_NE(second, std::string::npos) << stacks;
    EXPECT_NE(stacks.find("libavutil"), std::string::npos) << stacks;
    EXPECT_NE(stacks.find("libavutil", second), std::string::npos) << stacks;
}
