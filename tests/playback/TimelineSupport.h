#pragma once
// Shared by the timeline tests: cue events placed against a start time, and the strip painted
// into an image at a chosen device pixel ratio.
#include <QImage>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/DateTime.h"
#include "playback/UITimeline.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"
#include "show/ShowData.h"

namespace timelinetest {

// 2026-06-15 20:00 UTC, a show's start.
platform::DateTime Start();

// A cue event fired `offset` seconds after Start(), lasting `duration` seconds.
std::shared_ptr<CueEvent> Cue(double offset, double duration, double number = 1,
                              const std::string& label = "");

// A timeline of the given container size at zoom `seconds`, starting at Start().
std::unique_ptr<UITimeline> MakeTimeline(int width, int height, double seconds);

// The strip canvas painted into an image of its size in device pixels at ratio s.
QImage PaintStrip(UITimeline& timeline, double s);

// The strip painted as a whole picture twice its width, then copied at Center: the plain
// two-step drawing that PaintStrip must match pixel for pixel.
QImage PaintStripTwoStep(UITimeline& timeline, double s);

inline std::uint32_t Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// True when every channel is within tolerance of the expected 0xRRGGBB.
bool Near(std::uint32_t actual, std::uint32_t expected, int tolerance = 2);

// Colours as drawn over the background.
inline constexpr std::uint32_t kDark = 0x141414;
inline constexpr std::uint32_t kLit = 0x191919;  // 5/255 of white over the background
inline constexpr std::uint32_t kBody = 0x0B4377;
inline constexpr std::uint32_t kOutline = 0x147AD9;

// True when some pixel of the area is bright, as the texts are.
bool HasText(const QImage& image, int left, int right, int top, int bottom);

}  // namespace timelinetest
