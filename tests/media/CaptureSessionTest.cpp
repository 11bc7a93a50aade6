// The capture session: configurations that apply at the commit, the frame fan-out across
// threads, and the real Qt Multimedia backend on a machine without a camera.
#include <gtest/gtest.h>

#include <QVideoSink>
#include <memory>
#include <stdexcept>
#include <thread>

#include "media/CaptureSession.h"
#include "tests/common/FakeCapture.h"
#include "tests/common/TestSupport.h"

namespace {

// Drives a capture session through a fake backend that logs what it is told to attach, and once
// through the default Qt backend. Inputs, presets and configurations go in at the session, and the
// tests compare the resulting log text, such as "Attach b 640x480". Frames go in from another
// thread and come out at preview sinks, where CountingSink keeps each one announced, invalid ones
// included. Delivery waits for the event loop, so a test must run the loop before it judges what a
// preview received.
struct CountingSink {
    QVideoSink sink;
    std::vector<QVideoFrame> frames;
    CountingSink() {
        // The lambda holds `this`, which stays good because a QVideoSink member makes the struct
        // impossible to copy or move. With no context object given, it runs directly on the thread
        // that emits.
        QObject::connect(&sink, &QVideoSink::videoFrameChanged,
                         [this](const QVideoFrame& frame) { frames.push_back(frame); });
    }
};

}  // namespace

TEST(CaptureSession, ChangesInAConfigurationApplyOnceAtTheCommit) {
    auto backend = std::make_shared<FakeCaptureBackend>();
    platform::CaptureSession session(backend);
    std::vector<std::string> calls;
    session.Called.Set([&](const std::string& call) { calls.push_back(call); });

    auto a = backend->OpenInput(FakeCaptureBackend::Device("a", "Camera A"));
    auto b = backend->OpenInput(FakeCaptureBackend::Device("b", "Camera B"));
    session.AddInput(a);  // outside a configuration: at once
    EXPECT_EQ(backend->Log.back(), "Attach a High");
    // Emptied so that the check inside the scope sees only what the configuration itself causes.
    backend->Log.clear();
    {
        // Its destructor commits at the closing brace, so the backend's log is compared only after
        // the scope.
        platform::CaptureSession::Configuration configuration(session);
        session.RemoveInput(a);
        session.SetSessionPreset("640x480");
        session.AddInput(b);
        EXPECT_TRUE(backend->Log.empty());
    }
    // The whole log is compared: an extra "Attach none High" or "Attach b High" from a step in
    // between would fail here.
    EXPECT_EQ(backend->Log, (std::vector<std::string>{"Attach b 640x480"}));
    EXPECT_EQ(session.Input(), b);
    EXPECT_EQ(calls.back(), "CommitConfiguration");

    // A throw in the middle still commits what was changed.
    backend->Log.clear();
    try {
        platform::CaptureSession::Configuration configuration(session);
        // Unwinding destroys the configuration before the handler is entered, so the removal is
        // already committed when the log is read. The preset is still the 640x480 of the earlier
        // commit.
        session.RemoveInput(b);
        throw std::runtime_error("device vanished");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(backend->Log, (std::vector<std::string>{"Attach none 640x480"}));
}

TEST(CaptureSession, PresetsFollowTheDevicesFormats) {
    auto device = FakeCaptureBackend::Device("a", "A", {{640, 480}, {1920, 1080}});
    EXPECT_TRUE(platform::CaptureSession::SupportsPreset(*device, "High"));
    EXPECT_TRUE(platform::CaptureSession::SupportsPreset(*device, "1920x1080"));
    // This size lies between the two the device lists, yet a preset needs an exact match.
    EXPECT_FALSE(platform::CaptureSession::SupportsPreset(*device, "1280x720"));
    // A good size followed by one stray letter: the whole text must parse, not just its start.
    EXPECT_FALSE(platform::CaptureSession::SupportsPreset(*device, "1920x1080x"));
    EXPECT_FALSE(platform::CaptureSession::SupportsPreset(*device, "Ultra"));
}

TEST(CaptureSession, PreviewsGetTheNewestFrameAndNoQueue) {
    auto backend = std::make_shared<FakeCaptureBackend>();
    platform::CaptureSession session(backend);
    CountingSink one, two;
    session.AddPreview(&one.sink);
    session.AddPreview(&two.sink);
    session.AddInput(backend->OpenInput(FakeCaptureBackend::Device("a", "A")));

    std::vector<QVideoFrame> frames;
    // Seven reds, 0 to 180 in steps of 30. QVideoFrame's equality asks whether both share the same
    // frame, so the check below tells them apart by identity.
    for (int i = 0; i < 7; ++i) frames.push_back(SolidFrame(8, 8, QColor(i * 30, 0, 0)));
    FakeFrameSource source(session.InternalSink());
    // The loop is blocked while 200 frames arrive from another thread.
    source.PushFrom(frames, 200);
    source.Join();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !one.frames.empty() && !two.frames.empty(); }));
    for (auto* sink : {&one, &two}) {
        EXPECT_LE(sink->frames.size(), 2u);
        // The last push is number 199, and 199 % 7 is 3, so both previews must end on the frame
        // with red 90.
        EXPECT_EQ(sink->frames.back(), frames[199 % frames.size()]);
    }

    // The input going leaves no picture behind.
    session.RemoveInput(session.Input());
    // An invalid frame has to be sent to clear a sink, which otherwise keeps its last picture.
    EXPECT_FALSE(one.frames.back().isValid());
    EXPECT_FALSE(two.frames.back().isValid());

    // A failure reported later drops the input and says which device it was.
    session.AddInput(backend->OpenInput(FakeCaptureBackend::Device("b", "B")));
    std::string failed;
    session.InputFailed.Set([&](std::shared_ptr<platform::CaptureDevice> d) { failed = d->Id; });
    backend->InputFailed(backend->Attached);
    EXPECT_EQ(failed, "b");
    EXPECT_EQ(session.Input(), nullptr);
    EXPECT_EQ(backend->Log.back(), "Attach none High");
}

// A fan-out gone before the loop took its frame hands nothing on afterwards.
TEST(CaptureSession, AFanoutGoneWithAFramePendingHandsNothingOn) {
    CountingSink preview;
    auto fanout = std::make_unique<platform::CaptureFanout>();
    fanout->AddPreview(&preview.sink);
    // Joined at once, so the push has finished, off this thread, before the fan-out is destroyed.
    std::thread([&] { fanout->Push(SolidFrame(8, 8, Qt::red)); }).join();
    fanout.reset();
    // Without this run of the loop, an empty list would show only that nothing had been delivered
    // yet.
    ASSERT_TRUE(testsupport::RunQueuedWork());
    EXPECT_TRUE(preview.frames.empty());
}

TEST(CaptureSession, QtBackendWithoutACameraListsNothingAndRuns) {
    platform::CaptureSession session;  // Qt Multimedia
    auto video = session.Backend().Devices(platform::CaptureMediaType::Video);
    // Only success is asked of the video list, not its contents; the muxed list must also be
    // empty.
    ASSERT_TRUE(video.has_value());
    auto muxed = session.Backend().Devices(platform::CaptureMediaType::Muxed);
    ASSERT_TRUE(muxed.has_value());
    EXPECT_TRUE(muxed->empty());
    auto absent = FakeCaptureBackend::Device("no-such-camera", "Gone");
    EXPECT_EQ(session.Backend().OpenInput(absent), nullptr);
    session.StartRunning();
    EXPECT_TRUE(session.IsRunning());
    session.StopRunning();
    EXPECT_FALSE(session.IsRunning());
}
