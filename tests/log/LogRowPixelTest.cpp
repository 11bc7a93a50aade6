// The log rows as they are drawn: offscreen renderings read pixel by pixel.
#include <QLocale>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <memory>

#include "log/uiLogItemConnectionEvent.h"
#include "log/uiLogItemConsole.h"
#include "log/uiLogItemMacro.h"
#include "log/uiLogItemTargetHeader.h"
#include "platform/Anchors.h"
#include "platform/DateTimeNames.h"
#include "platform/Drawing.h"
#include "show/CommandLineEvent.h"
#include "show/ContextChangeEvent.h"
#include "show/MacroEvent.h"
#include "tests/controls/Render.h"
#include "tests/log/LogListFixtures.h"

using namespace logtest;
using controlstest::Near;
using controlstest::Rgb;
using EOS::ConsoleState;
using EOS::ConsoleTarget;

namespace {

// The table is built on the first call and lives until the program ends, so a row can be handed
// this reference without outliving it. The fixed locale keeps the machine's own settings from
// changing the day names in a time stamp, and with them the measured widths.
const platform::DateTime::Names& English() {
    static const auto names =
        platform::DateTimeNames(QLocale(QLocale::English, QLocale::UnitedStates));
    return names;
}

// Colours are 0xRRGGBB, so a shift of 16 gives red, 8 green and 0 blue: Channel(0xD09811, 8) is
// 0x98.
int Channel(std::uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

// How far a pixel lies from the background towards the text colour, 0..1, taken on the
// channel where the two differ most.
double Coverage(std::uint32_t pixel, std::uint32_t background, std::uint32_t text) {
    // Red is the starting choice, and green or blue takes over only with a strictly larger
    // difference. From 0x111111 to 0x0082F2 the differences are 17, 113 and 225, so blue is used;
    // the widest span loses least to rounding.
    int best = 16;
    for (int shift : {8, 0})
        if (std::abs(Channel(text, shift) - Channel(background, shift)) >
            std::abs(Channel(text, best) - Channel(background, best)))
            best = shift;
    // The span keeps its sign, so text darker than its background still gives 0 to 1. The two
    // colours must differ in at least one channel, or this is a division by zero.
    const int span = Channel(text, best) - Channel(background, best);
    return double(Channel(pixel, best) - Channel(background, best)) / span;
}

// True when the pixel is the background blended with the text colour and nothing else.
bool IsBlend(std::uint32_t pixel, std::uint32_t background, std::uint32_t text, int tolerance = 6) {
    // One channel fixes the mixing ratio, and the loop below then asks whether the other channels
    // agree with that same ratio.
    const double t = Coverage(pixel, background, text);
    // A little slack at both ends allows for rounding: with a span of 189 levels, 0.03 is between
    // five and six levels.
    if (t < -0.03 || t > 1.03) return false;
    for (int shift : {16, 8, 0}) {
        // Halfway from 0x131313 to 0xD09811, t is 0.5 and the expected channels are 113.5, 85.5
        // and 18. A pixel with the same red but a blue of 60 is some third colour and is refused.
        const double expected =
            Channel(background, shift) + t * (Channel(text, shift) - Channel(background, shift));
        if (std::abs(Channel(pixel, shift) - expected) > tolerance) return false;
    }
    return true;
}

// Checks that the area holds text in one colour on the background, some of it at nearly full
// strength.
testing::AssertionResult TextIn(const QImage& image, const QRect& area, std::uint32_t background,
                                std::uint32_t text) {
    double strongest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const std::uint32_t pixel = Rgb(image, x, y);
            if (!IsBlend(pixel, background, text))
                return testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << std::hex << pixel;
            // The peak is kept over the whole area, since a single strong stroke is enough to show
            // that text was drawn there.
            strongest = std::max(strongest, Coverage(pixel, background, text));
        }
    // Plain background passes the blend check at each pixel with a coverage of 0, so without this
    // limit a missing text would count as drawn. It stays below 1 because thin antialiased strokes
    // need not reach the full colour.
    if (strongest < 0.75) return testing::AssertionFailure() << "faint text: " << strongest;
    return testing::AssertionSuccess();
}

// Checks that every pixel of the area is the colour.
testing::AssertionResult Filled(const QImage& image, const QRect& area, std::uint32_t colour) {
    // QRect's right() and bottom() are the last column and row inside it, hence the inclusive
    // loops. A rectangle without width or height has no pixels to compare and passes.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!Near(Rgb(image, x, y), colour))
                return testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << std::hex << Rgb(image, x, y);
    return testing::AssertionSuccess();
}

bool Inked(const QImage& image, int x, int y, std::uint32_t background) {
    // The tolerance of 12 is given explicitly so that the faintest antialiased fringe does not
    // count as ink and widen the measured text.
    return !Near(Rgb(image, x, y), background, 12);
}

// The first and last columns of the area that hold ink.
std::pair<int, int> InkColumns(const QImage& image, const QRect& area, std::uint32_t background) {
    // Both stay -1 when the area holds no ink.
    int first = -1, last = -1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (Inked(image, x, y, background)) {
                // Columns are visited from left to right, so the first hit is kept while the last
                // is overwritten by each later inked column. One inked pixel settles a column,
                // which is why the inner loop then stops.
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

// The text as a right-aligned 14-pixel "Arial" label the size of the row's user label draws it
// on the row's background.
QImage UserName(const uiLogItemConsole& row, const std::string& text, bool italic) {
    platform::Label label;
    label.SetFont("Arial", 14);
    label.SetItalic(italic);
    label.SetTextColour(row.UserLabel()->TextColour());
    label.SetAlignment(platform::Label::Alignment::Right);
    QPalette palette = label.palette();
    // The label must paint the row's own background behind its text, because antialiased edges are
    // mixed with whatever lies beneath them. On another background the edges would differ even
    // where the glyphs are the same.
    palette.setColor(QPalette::Window, platform::ToQColor(row.BackgroundColor()));
    label.setPalette(palette);
    label.setAutoFillBackground(true);
    // With the size of the real label, right alignment puts the text on the same columns, so the
    // two images can be compared pixel for pixel.
    label.resize(row.UserLabel()->size());
    label.SetText(text);
    return controlstest::Render(label);
}

// The largest difference of any channel between the area of the image and the reference.
int LargestDifference(const QImage& image, const QRect& area, const QImage& reference) {
    int largest = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            // The area is addressed in the row's image and the reference from its own origin, so
            // the reference must be at least as large as the area.
            const std::uint32_t a = Rgb(image, area.left() + x, area.top() + y);
            const std::uint32_t b = Rgb(reference, x, y);
            for (int shift : {16, 8, 0})
                largest = std::max(largest, std::abs(Channel(a, shift) - Channel(b, shift)));
        }
    return largest;
}

double Width(const QString& text, int size, bool bold = false, bool italic = false) {
    QFont font = platform::PixelFont("Arial", size, bold);
    font.setItalic(italic);
    return platform::TextWidth(font, text);
}

std::unique_ptr<uiLogItemConsole> ConsoleRow(const std::string& text, std::int64_t user,
                                             UILogList* list) {
    // This event ends with the function while the row lives on, so the row may not go back to it
    // after construction.
    CommandLineEvent event(text, user);
    // A fixed time gives the same stamp text, and so the same pixels, on each run.
    event.EventTime = platform::DateTime(2024, 3, 5, 9, 5, 30.25);
    auto row = std::make_unique<uiLogItemConsole>(&event, list, "eee M/d HH:mm:ss.S", English());
    // The row is not laid out by the list here, so it is told to show its stamp directly, with the
    // minimum width it already holds.
    row->ShowTimeStamp(true, row->MinimumTimeStampWidth);
    return row;
}

// The two state bars, over the row's full height.
void ExpectBars(const QImage& image, const uiLogItemConsole& row, std::uint32_t colour) {
    for (const platform::Rectangle* bar : {row.indicatorState1(), row.indicatorState2()}) {
        // Five columns must be in the bar's colour and the sixth already back in the row's
        // background, which catches a bar that is too wide as well as one too narrow. The mask
        // drops the top byte, leaving the three colour channels.
        EXPECT_TRUE(Filled(image, QRect(bar->x(), 0, 5, row.height()), colour));
        EXPECT_TRUE(Filled(image, QRect(bar->x() + 5, 0, 1, row.height()),
                           row.BackgroundColor().Value() & 0xFFFFFF));
    }
}

// The user label's text ends 3 pixels inside the row's right edge and starts its measured
// width before that.
void ExpectUserAtRightEdge(const QImage& image, const uiLogItemConsole& row, const QString& user,
                           std::uint32_t background) {
    const QRect label = row.UserLabel()->geometry();
    // In a row 560 wide the end is 557: the label's last column is 556, and 557 to 559 must stay
    // empty. QRect::right() gives that last column, so one is added for the comparison.
    const int end = row.width() - 3;
    EXPECT_EQ(label.right() + 1, end);
    // The measured width is fractional: 48.4 before an end of 557 gives 508.6, which rounds to
    // column 509.
    const int start = static_cast<int>(std::lround(end - Width(user, 14, false, true)));
    const auto [first, last] = InkColumns(image, label, background);
    // The ink need not begin exactly at the measured start, as a glyph has its own side bearing
    // and an italic one leans, so a few columns of play are allowed.
    EXPECT_GE(first, start - 1);
    EXPECT_LE(first, start + 2);
    EXPECT_GE(last, end - 2);
    EXPECT_LE(last, end - 1);
    EXPECT_TRUE(Filled(image, QRect(end, 0, 3, row.height()), background));
}

class LogRowPixels : public LogListTest {};

}  // namespace

TEST_F(LogRowPixels, ActiveUsersLiveLineIsAmberOnDarkGrey) {
    auto list = MakeList();
    // The row below is made for the same user number, 6, which makes it the active user's own
    // line.
    list->Log().ActiveUserID = 6;
    auto row = ConsoleRow("LIVE: Cue 1 : Chan 1 @ Full #", 6, list.get());
    platform::Anchors::SetWidth(row.get(), 560);
    const QImage image = controlstest::Render(*row);

    ExpectBars(image, *row, 0xD09811);
    EXPECT_TRUE(Filled(image, QRect(7, 0, row->TimeStampLabel()->x() - 7, 22), 0x131313));
    EXPECT_TRUE(TextIn(image, row->TimeStampLabel()->geometry(), 0x131313, 0xD09811));
    EXPECT_TRUE(TextIn(image, row->Leader()->geometry(), 0x131313, 0xD09811));
    // The active user's own line carries no user name.
    EXPECT_TRUE(Filled(image, QRect(row->width() - 60, 0, 60, 22), 0x131313));
}

TEST_F(LogRowPixels, AnotherUsersBlindLineIsItalicWithItsUserAtTheRight) {
    auto list = MakeList();
    list->Log().ActiveUserID = 6;
    auto row = ConsoleRow("BLIND: Cue 1 : Chan 1 @ Full #", 12, list.get());
    platform::Anchors::SetWidth(row.get(), 560);
    const QImage image = controlstest::Render(*row);

    ExpectBars(image, *row, 0x0082F2);
    EXPECT_TRUE(Filled(image, QRect(7, 0, row->TimeStampLabel()->x() - 7, 22), 0x111111));
    EXPECT_TRUE(TextIn(image, row->TimeStampLabel()->geometry(), 0x111111, 0x0082F2));
    // The grey is close to the background, a span of 51 levels, so the strength limit in TextIn
    // asks for a channel of at least 56 against the background's 17.
    EXPECT_TRUE(TextIn(image, row->UserLabel()->geometry(), 0x111111, 0x444444));
    ExpectUserAtRightEdge(image, *row, "User 12", 0x111111);

    // Drawn as the italic name is, and unlike the upright one.
    const QRect user = row->UserLabel()->geometry();
    EXPECT_LE(LargestDifference(image, user, UserName(*row, "User 12", true)), 2);
    // This is the counterpart to the match above: were italic and upright drawn alike, the first
    // comparison would pass for either and prove nothing about the slant.
    EXPECT_GT(LargestDifference(image, user, UserName(*row, "User 12", false)), 20);
}

TEST_F(LogRowPixels, BackgroundUsersLineSaysBkgdOnPurple) {
    auto list = MakeList();
    list->Log().ActiveUserID = 6;
    // User 0 is not the active user 6, so the line carries a name, but it reads "Bkgd" instead of
    // a number.
    auto row = ConsoleRow("LIVE: Cue 1 : Chan 1 @ Full #", 0, list.get());
    const QImage image = controlstest::Render(*row);

    EXPECT_TRUE(Filled(image, QRect(7, 0, row->TimeStampLabel()->x() - 7, 22), 0x110022));
    EXPECT_TRUE(TextIn(image, row->UserLabel()->geometry(), 0x110022, 0x444444));
    ExpectUserAtRightEdge(image, *row, "Bkgd", 0x110022);
}

TEST_F(LogRowPixels, MacroBadgeIsARoundedBlueFrame) {
    MacroEvent event(1, "Go");
    event.EventTime = platform::DateTime(2024, 3, 5, 9, 5, 0);
    uiLogItemMacro row(&event, English());
    row.ShowTimeStamp(true, 83);
    const QImage image = controlstest::Render(row);
    const std::uint32_t background = 0x151515;
    const QRect badge = row.MacroBG()->geometry();
    // The checks below rest on this geometry, so the test stops here if it differs. The badge
    // covers columns 118 to 482 and rows 2 to 19, leaving two free rows above and two below in a
    // row 22 high.
    ASSERT_EQ(badge, QRect(118, 2, 365, 18));

    // The ends are half circles (corner size 16 on an 18-pixel badge), so the frame runs
    // straight only between them.
    const int straightLeft = badge.left() + 9, straightRight = badge.right() - 9;
    // Rounding up takes in the last, partly covered column of the text.
    const int textWidth = static_cast<int>(std::ceil(Width("Go", 12, true, true)));
    const int textEnd = row.MacroLabel()->x() + textWidth;
    EXPECT_TRUE(TextIn(image, QRect(row.MacroLabel()->x(), badge.top() + 1, textWidth, 16),
                       0x00296A, 0x6278AE));
    // A QRect made from two points includes both, so this runs over rows 3 to 18, inside the frame
    // lines at 2 and 19. It starts two columns after the text to stay clear of the slanted last
    // letter.
    EXPECT_TRUE(Filled(
        image,
        QRect(QPoint(textEnd + 2, badge.top() + 1), QPoint(straightRight, badge.bottom() - 1)),
        0x00296A));
    EXPECT_TRUE(Filled(image,
                       QRect(QPoint(straightLeft, badge.top()), QPoint(straightRight, badge.top())),
                       0x6984AB));
    EXPECT_TRUE(Filled(
        image, QRect(QPoint(straightLeft, badge.bottom()), QPoint(straightRight, badge.bottom())),
        0x6984AB));
    for (int x : {badge.left(), badge.right()}) {
        SCOPED_TRACE(x);
        // At its middle row the curved end touches the badge's outermost column. Antialiasing
        // leaves no exact colour there, so the pixel is only required to be neither background nor
        // fill.
        const std::uint32_t side = Rgb(image, x, badge.center().y());
        EXPECT_FALSE(Near(side, background, 12));
        EXPECT_FALSE(Near(side, 0x00296A, 12));
    }
    // Rounded: the row shows through at the corners.
    for (QPoint corner :
         {badge.topLeft(), badge.topRight(), badge.bottomLeft(), badge.bottomRight()}) {
        SCOPED_TRACE(testing::Message() << corner.x() << "," << corner.y());
        EXPECT_TRUE(Near(Rgb(image, corner.x(), corner.y()), background));
    }
    // Nothing of the badge outside its frame.
    EXPECT_TRUE(Filled(image, QRect(badge.left(), 0, badge.width(), 2), background));
    EXPECT_TRUE(Filled(image, QRect(badge.left(), 20, badge.width(), 2), background));
    EXPECT_TRUE(Filled(image, QRect(badge.right() + 1, 0, 5, 22), background));
}

TEST_F(LogRowPixels, HeaderBandTakesTheTargetKindsColour) {
    struct Case {
        const char* context;
        ConsoleTarget type;
        std::uint32_t band;
    } cases[] = {
        {"Cue", ConsoleTarget::Cue, 0x354858},
        {"Intensity Palette", ConsoleTarget::IntensityPalette, 0x702B12},
        {"Preset", ConsoleTarget::Preset, 0x063743},
        {"Macro", ConsoleTarget::Macro, 0x413837},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.context);
        ContextChangeEvent event(nullptr);
        event.Context = c.context, event.TargetType = c.type, event.TargetID = 1;
        event.State = ConsoleState::Live;
        uiLogItemTargetHeader header(&event);
        header.ShowTimeStamp(true, 83);
        const QImage image = controlstest::Render(header);
        const int band = header.HeaderBG()->x(), text = header.HeaderText()->x();
        const int bar = header.indicatorState2()->x();
        // From the band's left edge to the text, and the band's last column.
        EXPECT_TRUE(Filled(image, QRect(band, 0, text - band, 14), c.band));
        // The text ends somewhere between its left edge and this column, so the last column stands
        // for the band reaching the row's right edge.
        EXPECT_TRUE(Filled(image, QRect(header.width() - 1, 0, 1, 14), c.band));
        EXPECT_TRUE(Filled(image, QRect(bar + 5, 0, band - bar - 5, 14), 0x131313));
        EXPECT_TRUE(Filled(image, QRect(bar, 0, 5, 14), 0xD09811));
    }
    // Without a target kind there is no band: the row's own blind background must run from the bar
    // to the text and show again at the right end.
    ContextChangeEvent none(nullptr);
    none.Context = "Chan", none.TargetType = ConsoleTarget::None;
    none.State = ConsoleState::Blind;
    uiLogItemTargetHeader header(&none);
    header.ShowTimeStamp(true, 83);
    const QImage image = controlstest::Render(header);
    const int bar = header.indicatorState2()->x();
    EXPECT_TRUE(Filled(image, QRect(bar + 5, 0, header.HeaderText()->x() - bar - 5, 14), 0x0E1923));
    EXPECT_TRUE(Filled(image, QRect(header.width() - 20, 0, 20, 14), 0x0E1923));
}

TEST_F(LogRowPixels, ConnectionBandIsRedOrGreenBetweenGreyLines) {
    struct Case {
        const char* text;
        bool error, success;
        std::uint32_t band;
    } cases[] = {{"Connection Error", true, false, 0x600000},
                 {"Connected to 10.0.0.5", false, true, 0x006000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uiLogItemConnectionEvent row(c.text, c.error, c.success);
        platform::Anchors::SetWidth(&row, 640);
        const QImage image = controlstest::Render(row);
        EXPECT_TRUE(Filled(image, QRect(0, 0, 640, 1), 0x333333));
        EXPECT_TRUE(Filled(image, QRect(0, 15, 640, 1), 0x333333));
        // The band beside the centred text, to both edges of the row.
        const int textWidth = static_cast<int>(std::ceil(Width(c.text, 11, true)));
        // Centred text leaves half of the spare width on each side: 101 pixels of text in a label
        // 640 wide would start at column 269. The band is then checked up to column 266 and again
        // from 372, two columns clear of the glyphs.
        const int textLeft = (row.Status()->width() - textWidth) / 2;
        EXPECT_TRUE(Filled(image, QRect(0, 1, textLeft - 2, 14), c.band));
        EXPECT_TRUE(Filled(image,
                           QRect(textLeft + textWidth + 2, 1, 640 - (textLeft + textWidth + 2), 14),
                           c.band));
        EXPECT_TRUE(TextIn(image, QRect(textLeft, 1, textWidth, 14), c.band, 0xCCCCCC));
    }
}
