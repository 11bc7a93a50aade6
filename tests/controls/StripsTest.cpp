// The command-line and connection strips: texts, layout and colours per state.
#include <gtest/gtest.h>

#include <QTest>

#include "Render.h"
#include "controls/UICommandLine.h"
#include "controls/UIConnection.h"
#include "platform/Anchors.h"
#include "platform/Drawing.h"
#include "tests/common/UserInput.h"

using controlstest::Contains;
using controlstest::Near;
using controlstest::Render;
using controlstest::Rgb;
using platform::Colour;

namespace {

// State numbers as both strips take them in SetState. The tests also pass 77 and -3, which match
// none of these, to pin down what an unexpected number does.
constexpr std::int64_t kUnknown = 0, kLive = 1, kBlind = 2, kConnected = 3, kDisconnected = 4,
                       kRecording = 5;

// Measures with the platform's own helper and cuts to whole pixels, so the expected layout follows
// the font in use on the machine instead of a fixed number.
int Measured(const QFont& font, const QString& text) {
    return static_cast<int>(platform::TextWidth(font, text));
}

}  // namespace

TEST(CommandLine, SplitsThePromptAtTheSecondColonAndTrimsTheCommand) {
    struct Case {
        const char* text;
        const char* prompt;
        const char* command;
    };
    // With two or more colons the second one ends the prompt, and later ones belong to the
    // command. A single colon ends the prompt itself, and without a colon the whole text is
    // command. The outer blanks go in each case.
    const Case cases[] = {
        {"LIVE: Cue 1 : Chan 5 Full", "LIVE: Cue 1 :", "Chan 5 Full"},
        {"LIVE: Cue 1 : 2 : 3", "LIVE: Cue 1 :", "2 : 3"},
        {"BLIND: Go", "BLIND:", "Go"},
        {"  no colon here  ", "", "no colon here"},
        {"LIVE: : ", "LIVE: :", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        UICommandLine strip;
        strip.SetState(kLive);
        strip.SetValue(std::string(c.text));
        EXPECT_EQ(strip.leader->Text(), c.prompt);
        EXPECT_EQ(strip.command->Text(), c.command);
        const int width = Measured(strip.leader->font(), c.prompt);
        EXPECT_EQ(strip.leader->width(), width);
        // Beside the prompt: 11 + width + 10, to the frame's width.
        EXPECT_EQ(strip.command->x(), 21 + width);
        // The command takes what the prompt leaves: a prompt 100 wide puts it at 121 with a width
        // of 415, and an empty prompt leaves 515 from x 21.
        EXPECT_EQ(strip.command->width(), 536 - (21 + width));
        EXPECT_EQ(strip.command->GetAlignment(), platform::Label::Alignment::Left);
    }
}

TEST(CommandLine, AnOverrideInTheCommandLeavesTheEndMarkInPlace) {
    UICommandLine marked, plain;
    for (auto* strip : {&marked, &plain}) strip->SetState(kLive);
    // Shown as "LIVE: RLO text #" would read with the override doing nothing past the text.
    marked.SetValue(std::string("LIVE: \u202E1 #"));
    plain.SetValue(std::string("LIVE: 1 #"));
    // Comparing whole images catches a reordering that the text alone cannot show: with the
    // override in force, "1 #" would be drawn as "# 1". The stored text keeps the override
    // character, so only the drawing differs from the raw value.
    EXPECT_EQ(Render(marked), Render(plain));
    EXPECT_EQ(marked.command->Text(), QStringLiteral("\u202E1 #"));
}

TEST(CommandLine, ColoursAndPromptPerState) {
    struct Case {
        std::int64_t state;
        bool promptShown;
        std::uint32_t prompt, command, frame;
    };
    const Case cases[] = {
        {kLive, true, 0xD09811, 0xE3E1E4, 0x986C0A},
        {kBlind, true, 0x0082F2, 0x668EC9, 0x668EC9},
        // Prompt hidden; its colour stays the design colour it had.
        {kUnknown, false, 0xC57300, 0xE3E1E4, 0xFF0000},
        {kConnected, false, 0xC57300, 0xE3E1E4, 0xFF0000},
        {kDisconnected, false, 0xC57300, 0xE3E1E4, 0xFF0000},
        {kRecording, false, 0xC57300, 0xE3E1E4, 0xFF0000},
        {77, false, 0xC57300, 0xE3E1E4, 0xFF0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // A new strip for each state, so the colour of a hidden prompt is the one it was built
        // with and not left over from the case before.
        UICommandLine strip;
        strip.SetState(c.state);
        strip.SetValue(std::string("LIVE: Cue 1 : Chan 5"));
        // The strip is never shown here, so isVisible would be false in every case. isHidden tells
        // whether the label itself was hidden.
        EXPECT_EQ(!strip.leader->isHidden(), c.promptShown);
        EXPECT_EQ(strip.leader->TextColour(), Colour(c.prompt));
        EXPECT_EQ(strip.command->TextColour(), Colour(c.command));
        QImage image = Render(strip);
        // Samples the left and the top side of the frame; two pixels further in, at y 4, the fill
        // has already begun.
        EXPECT_EQ(Rgb(image, 2, 15), c.frame) << std::hex << Rgb(image, 2, 15);
        EXPECT_EQ(Rgb(image, 300, 2), c.frame);
        EXPECT_EQ(Rgb(image, 100, 4), 0u);  // black fill
        EXPECT_TRUE(Contains(image, strip.command->geometry(), c.command));
        if (c.promptShown) {
            EXPECT_TRUE(Contains(image, strip.leader->geometry(), c.prompt));
        }
    }
}

TEST(CommandLine, NotConnectedIsCentredAcrossTheFrame) {
    UICommandLine strip;
    // The value comes before the state here, so the change of state alone has to move the command
    // from beside the prompt to the centre.
    strip.SetValue(std::string(":Not Connected!"));
    strip.SetState(kDisconnected);
    EXPECT_TRUE(strip.leader->isHidden());
    // The text is still split while the prompt is hidden, so the lone colon goes to the prompt and
    // does not appear in front of the centred message.
    EXPECT_EQ(strip.leader->Text(), ":");
    EXPECT_EQ(strip.command->Text(), "Not Connected!");
    EXPECT_EQ(strip.command->geometry(), QRect(2, 6, 536, 20));
    EXPECT_EQ(strip.command->GetAlignment(), platform::Label::Alignment::Centre);
    // A new value while disconnected stays centred.
    strip.SetValue(std::string("LIVE: Cue 1 : Go"));
    // Laying it out beside the prompt again would leave a gap where the hidden prompt is.
    EXPECT_EQ(strip.command->geometry(), QRect(2, 6, 536, 20));
}

TEST(CommandLine, PromptComesBackAtItsLastWidthAndFollowsAResize) {
    QWidget window;
    window.resize(600, 40);
    UICommandLine* strip = new UICommandLine(&window);
    // Locked left and right, the strip keeps the 60 pixels to the window's right edge: at 700 it
    // becomes 640 wide, and its frame, 4 narrower, 636.
    platform::Anchors::Place(
        strip, 0, 0, 540, 30,
        platform::Anchors::LockLeft | platform::Anchors::LockTop | platform::Anchors::LockRight);
    strip->SetState(kBlind);
    strip->SetValue(std::string("BLIND: Preset 3 : Go"));
    const int width = strip->leader->width();
    // Goes through a state that hides the prompt and centres the command, with no new value
    // afterwards. The side by side layout must come back from the text already held.
    strip->SetState(kDisconnected);
    strip->SetState(kLive);
    EXPECT_EQ(strip->leader->width(), width);
    EXPECT_EQ(strip->leader->TextColour(), Colour(0xD09811));
    EXPECT_EQ(strip->command->x(), 21 + width);
    platform::Anchors::SetSize(&window, 700, 40);
    EXPECT_EQ(strip->width(), 640);
    EXPECT_EQ(strip->rr->width(), 636);
    // The command still ends at the frame's width.
    EXPECT_EQ(strip->command->x() + strip->command->width(), strip->rr->width());
}

TEST(Connection, ColoursPerStateAndFillLeftAsItWasForUnknownAndStrangeStates) {
    struct Case {
        const char* name;
        // Applied in order to one strip, so a case can show what a state leaves behind from the
        // one before.
        std::vector<std::int64_t> states;
        std::uint32_t text, frame, fill;
    };
    // The cases for unknown and strange states begin with recording because its fill is 0x330000.
    // Starting from the black fill, leaving it alone and setting it to black would look the same.
    const Case cases[] = {
        {"live", {kLive}, 0xD09811, 0x986C0A, 0x000000},
        {"blind", {kBlind}, 0x0082F2, 0x668EC9, 0x000000},
        {"connected", {kConnected}, 0x006600, 0x006600, 0x000000},
        {"disconnected", {kDisconnected}, 0xFF0000, 0xFF0000, 0x000000},
        {"recording", {kRecording}, 0xFFFFFF, 0xFF0000, 0x330000},
        {"recording then connected", {kRecording, kConnected}, 0x006600, 0x006600, 0x000000},
        {"recording then unknown", {kRecording, kUnknown}, 0x999999, 0x999999, 0x330000},
        {"recording then strange", {kRecording, -3}, 0xFF0000, 0xFF0000, 0x330000},
        {"unknown then live", {kRecording, kUnknown, kLive}, 0xD09811, 0x986C0A, 0x000000},
        {"twice", {kConnected, kConnected}, 0x006600, 0x006600, 0x000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIConnection strip;
        strip.SetValue(std::string("OBS RECORDING"));
        // The last state decides text and frame, but the fill may be older: after recording and
        // unknown it is still 0x330000, and live then turns it black.
        for (auto state : c.states) strip.SetState(state);
        EXPECT_EQ(strip.leader->TextColour(), Colour(c.text));
        EXPECT_EQ(strip.rr->BorderColour(), Colour(c.frame));
        EXPECT_EQ(strip.rr->FillColour(), Colour(c.fill));
        QImage image = Render(strip);
        EXPECT_TRUE(Near(Rgb(image, 100, 2), c.frame)) << std::hex << Rgb(image, 100, 2);
        EXPECT_TRUE(Near(Rgb(image, 100, 4), c.fill)) << std::hex << Rgb(image, 100, 4);
        EXPECT_TRUE(Contains(image, strip.leader->geometry(), c.text));
        EXPECT_EQ(strip.leader->Text(), "OBS RECORDING");
    }
}

TEST(Connection, TextNeverChangesColoursAndAPressReachesTheOwner) {
    QWidget window;
    window.resize(300, 50);
    UIConnection* strip = new UIConnection(&window);
    strip->move(10, 10);
    strip->SetState(kConnected);
    strip->SetValue(std::string("EOS User 3"));
    EXPECT_EQ(strip->leader->TextColour(), Colour(0x006600));
    EXPECT_EQ(strip->leader->GetAlignment(), platform::Label::Alignment::Centre);
    strip->SetValue(std::string(""));
    QImage image = Render(*strip);
    // The frame is the same green in this state, so the search is limited to the label's own area.
    EXPECT_FALSE(Contains(image, strip->leader->geometry(), 0x006600, 0));

    int presses = 0;
    // Counts presses on the strip itself. The click below is aimed at the label lying on top of
    // it, so the label has to let the press through.
    strip->MouseDown.Set([&](int, int) {
        ++presses;
        return true;
    });
    window.show();
    userinput::Click(strip->leader, QPoint(50, 10));
    EXPECT_EQ(presses, 1);
    strip->setEnabled(false);
    // The handler stays set; being disabled is what must keep the count at 1.
    userinput::Click(strip, QPoint(50, 10));
    EXPECT_EQ(presses, 1);
}
