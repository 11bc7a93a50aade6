/*
 * Checks how the audio inputs appear in the TimeCode menu and what choosing one does. The fixture
 * sets a fake device list, then MakeReader hands it and a real main menu to LibLTC, which adds the
 * entries. A choice made through the menu bar reaches the reader, whose requests are recorded in
 * the shared audio state. The marks on the inputs are read after PopulateMenu has run again, as at
 * the next opening of the menu.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/LTCInputMenu.h"
#include "devices/LibLTC.h"
#include "menus/MainMenuBar.h"
#include "platform/Dialogs.h"
#include "tests/devices/FakeAudio.h"

namespace {

// The last value is the number of input channels, which decides the shape of the entry: none
// leaves the device out, one gives a plain item, and more give a submenu with an item for each
// channel.
const AudioDevice kSpeakers{0, "Speakers", 0};
const AudioDevice kMicrophone{1, "Microphone", 1};
const AudioDevice kInterface{2, "Interface", 8};

// What one entry of the TimeCode menu shows; channels are the captions of a submenu's items.
struct Shown {
    std::string caption;
    bool checked = false;
    std::vector<std::string> channels;
    std::vector<bool> channelChecks;
    bool operator==(const Shown&) const = default;
};

// Lets the test framework print readable entries when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    out << shown.caption << (shown.checked ? " [x]" : "") << " {";
    // Both lists must have the same length, as one index serves both. Inputs keeps to this by
    // adding a caption and a check together.
    for (std::size_t i = 0; i < shown.channels.size(); ++i)
        out << shown.channels[i] << (shown.channelChecks[i] ? " [x]" : "") << ", ";
    return out << "}";
}

class LtcInputMenu : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Dialogs::Fake fake;
        // Message boxes and notices end up in one list, so a test sees a message whichever way it
        // is shown.
        fake.messageBox = [this](const std::string& text) { messages.push_back(text); };
        fake.notice = [this](const std::string&, const std::string& text) {
            messages.push_back(text);
        };
        platform::Dialogs::SetFake(fake);
        bar = MainMenuBar::Create();
        menu = bar->FindItem("TimeCodeMenu");
        udp = bar->FindItem("TimeCodeUDP");
        ASSERT_TRUE(menu && udp);
        // The tests begin with UDP as the marked source, so they can tell whether a choice takes
        // the mark away or leaves it.
        udp->SetHasCheckMark(true);
        audio = std::make_shared<FakeAudioState>();
        audio->devices = {kSpeakers, kMicrophone, kInterface};
    }
    // The handlers hold a pointer to this fixture and must be removed before it is destroyed.
    void TearDown() override { platform::Dialogs::SetFake({}); }

    // Kept out of SetUp so that a test can change the device list or the errors before the menu is
    // filled.
    void MakeReader() { reader = LibLTC::Create(std::make_unique<FakeAudio>(audio), menu); }

    // The input entries after the UDP item and the separator, which must still be in place.
    std::vector<Shown> Inputs() const {
        EXPECT_GE(menu->Count(), 2);
        EXPECT_EQ(menu->MenuAt(0), udp);
        EXPECT_TRUE(menu->MenuAt(1)->IsSeparator());
        std::vector<Shown> inputs;
        // Positions 0 and 1 are the UDP item and the separator, so the first input is at 2.
        for (int i = 2; i < menu->Count(); ++i) {
            auto item = menu->MenuAt(i);
            Shown shown{item->Text(), item->HasCheckMark(), {}, {}};
            for (const auto& child : item->Children()) {
                shown.channels.push_back(child->Text());
                shown.channelChecks.push_back(child->HasCheckMark());
            }
            inputs.push_back(shown);
        }
        return inputs;
    }

    // The position counts from the top of the whole menu and the channel from 1: InputAt(3, 3) is
    // the third child of the second input. Channel 0 means the entry itself. The result is null
    // for a plain item, such as the header of a submenu.
    std::shared_ptr<LTCInputMenu> InputAt(int position, int channel = 0) const {
        auto item = menu->MenuAt(position);
        if (channel > 0) item = item->MenuAt(channel - 1);
        return std::dynamic_pointer_cast<LTCInputMenu>(item);
    }

    std::shared_ptr<MainMenuBar> bar;
    std::shared_ptr<platform::MenuItem> menu, udp;
    std::shared_ptr<FakeAudioState> audio;
    std::shared_ptr<LibLTC> reader;
    std::vector<std::string> messages;
};

const std::vector<std::string> kEightChannels{"Channel 1", "Channel 2", "Channel 3", "Channel 4",
                                              "Channel 5", "Channel 6", "Channel 7", "Channel 8"};

// Gives the checks of an eight-channel submenu: 3 sets only index 2, and 0 leaves all of them
// clear.
std::vector<bool> CheckedChannel(int channel) {
    std::vector<bool> checks(8, false);
    if (channel > 0) checks[static_cast<std::size_t>(channel - 1)] = true;
    return checks;
}

TEST_F(LtcInputMenu, OffersEachInputOnceWhateverTimesItIsBuilt) {
    MakeReader();
    const std::vector<Shown> expected{
        {"Microphone", false, {}, {}},
        {"Interface", false, kEightChannels, CheckedChannel(0)},
    };
    EXPECT_EQ(Inputs(), expected);
    // Building the menu again must replace the earlier entries and not add a second set.
    for (int opening = 0; opening < 3; ++opening) reader->PopulateMenu();
    EXPECT_EQ(Inputs(), expected);

    // The items carry what they open and no tag; the submenu header is a plain item.
    auto microphone = InputAt(2);
    ASSERT_TRUE(microphone);
    EXPECT_EQ(microphone->Device->Index, 1);
    EXPECT_EQ(microphone->ChannelNumber, 1);
    EXPECT_EQ(microphone->Tag().GetKind(), platform::Variant::Kind::Nothing);
    EXPECT_FALSE(std::dynamic_pointer_cast<LTCInputMenu>(menu->MenuAt(3)));
    EXPECT_EQ(menu->MenuAt(3)->Tag().GetKind(), platform::Variant::Kind::Nothing);
    for (int channel = 1; channel <= 8; ++channel) {
        auto item = InputAt(3, channel);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->Device->Name, "Interface");
        EXPECT_EQ(item->ChannelNumber, channel);
        EXPECT_EQ(item->Tag().GetKind(), platform::Variant::Kind::Nothing);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(LtcInputMenu, ChoosingAChannelOpensItAndMarksItAtTheNextOpening) {
    MakeReader();
    auto channel3 = InputAt(3, 3);
    EXPECT_FALSE(bar->Choose(*channel3));  // not consumed, by design
    EXPECT_TRUE(reader->Active());
    EXPECT_EQ(reader->SelectedChannelNumber(), 3);
    EXPECT_EQ(audio->calls, (std::vector<std::string>{"open Interface 3 48000", "start"}));
    // The UDP item loses its mark with the choice itself, before the menu is built again.
    EXPECT_FALSE(udp->HasCheckMark());

    reader->PopulateMenu();
    EXPECT_EQ(Inputs(),
              (std::vector<Shown>{{"Microphone", false, {}, {}},
                                  {"Interface", true, kEightChannels, CheckedChannel(3)}}));

    // Choosing another device moves the mark: the interface and its channel 3 are both clear at
    // the next opening.
    bar->Choose(*InputAt(2));
    reader->PopulateMenu();
    EXPECT_EQ(Inputs(),
              (std::vector<Shown>{{"Microphone", true, {}, {}},
                                  {"Interface", false, kEightChannels, CheckedChannel(0)}}));

    // The UDP item was chosen: no input stays marked.
    reader->Stop();
    udp->SetHasCheckMark(true);
    reader->PopulateMenu();
    EXPECT_EQ(Inputs(),
              (std::vector<Shown>{{"Microphone", false, {}, {}},
                                  {"Interface", false, kEightChannels, CheckedChannel(0)}}));
}

TEST_F(LtcInputMenu, FailedOpenSaysSoKeepsUdpAndMarksTheChoice) {
    MakeReader();
    // Makes the fake stream refuse to open, so it never reaches the open or active state.
    audio->openError = -9996;
    bar->Choose(*InputAt(2));
    EXPECT_EQ(messages, std::vector<std::string>{"Could not open timecode stream."});
    // UDP keeps its mark because no input took over, yet the failed choice is still remembered and
    // marked at the next opening.
    EXPECT_TRUE(udp->HasCheckMark());
    reader->PopulateMenu();
    EXPECT_TRUE(Inputs()[0].checked);
}

TEST_F(LtcInputMenu, MatchesDevicesByNameIgnoringCase) {
    // Two names differ only in case, and the third holds an ampersand, which must be doubled in a
    // caption because a single one would mark a shortcut letter.
    audio->devices = {{4, "USB Audio", 2}, {5, "usb audio", 2}, {6, "Rock & Roll", 1}};
    MakeReader();
    bar->Choose(*InputAt(3, 2));
    reader->PopulateMenu();
    const std::vector<std::string> two{"Channel 1", "Channel 2"};
    EXPECT_EQ(Inputs(), (std::vector<Shown>{{"USB Audio", true, two, {false, true}},
                                            {"usb audio", true, two, {false, true}},
                                            {"Rock && Roll", false, {}, {}}}));
    // Marks go by name, so both twins show channel 2 as chosen. The selection itself still holds
    // the device that was picked, index 5 and not 4.
    EXPECT_EQ(reader->SelectedDevice()->Index, 5);
}

TEST_F(LtcInputMenu, NoAudioLibraryOrNoInputsLeavesTheUdpItemAlone) {
    struct Case {
        const char* name;
        bool available;
        std::vector<AudioDevice> devices;
    };
    const Case cases[] = {
        {"library failed", false, {}},
        {"outputs only", true, {kSpeakers, {7, "HDMI", 0}}},
        {"no devices", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        audio->available = c.available;
        audio->devices = c.devices;
        // The cases share one menu, so entries left over from an earlier case would show up in the
        // count of two.
        MakeReader();
        EXPECT_TRUE(Inputs().empty());
        EXPECT_EQ(menu->Count(), 2);
        EXPECT_TRUE(udp->HasCheckMark());
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(LtcInputMenu, ItemOfAReaderThatHasGoneDoesNothing) {
    MakeReader();
    auto microphone = InputAt(2);
    // The test still holds the menu item after its reader is released, so choosing it must cope
    // with the reader being gone; the empty call list shows that no stream was opened.
    reader.reset();
    EXPECT_FALSE(microphone->MenuItemSelected());
    EXPECT_TRUE(audio->calls.empty());
}

}  // namespace
