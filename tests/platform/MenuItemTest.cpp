// The menu tree on its own: written shortcuts, plain-text captions, children by position and name.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>

#include "platform/Errors.h"
#include "platform/Menu.h"

namespace {

using platform::MenuItem;

struct ShortcutCase {
    const char* written;
    QKeySequence expected;
};

// Cmd stands for Ctrl and Option for Alt, and key names may be in lower case. An unknown modifier,
// an unknown key or a missing key gives an empty sequence and not the part that was understood.
// The plus sign is both separator and key: "Cmd++" is Ctrl and plus, while "Cmd+" names no key.
TEST(MenuShortcut, TranslatesTheWrittenFormToKeys) {
    const ShortcutCase cases[] = {
        {"Cmd+N", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"Cmd+0", QKeySequence(Qt::CTRL | Qt::Key_0)},
        {"Cmd+Option+9", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_9)},
        {"Cmd+Shift+R", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
        {"Cmd+.", QKeySequence(Qt::CTRL | Qt::Key_Period)},
        {"Tab", QKeySequence(Qt::Key_Tab)},
        {"del", QKeySequence(Qt::Key_Delete)},
        {"Cmd++", QKeySequence(Qt::CTRL | Qt::Key_Plus)},
        {"", QKeySequence()},
        {"Hyper+K", QKeySequence()},
        {"Cmd+NotAKey", QKeySequence()},
        {"Cmd+", QKeySequence()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(platform::TranslateShortcut(c.written), c.expected);
    }
}

// Qt reads a single ampersand in a menu caption as the mark of a shortcut letter, so each one is
// doubled to show as itself: two become four. A tab or a line break becomes one blank.
TEST(MenuCaption, OutsideTextShowsAsItIs) {
    EXPECT_EQ(platform::PlainTextCaption("Mic & Line"), "Mic && Line");
    EXPECT_EQ(platform::PlainTextCaption("&&"), "&&&&");
    EXPECT_EQ(platform::PlainTextCaption("USB\tAudio\nCodec"), "USB Audio Codec");
    EXPECT_EQ(platform::PlainTextCaption("Élan"), "Élan");
}

TEST(MenuTree, ChildrenByPositionAndName) {
    auto menu = std::make_shared<MenuItem>("Menu");
    auto a = std::make_shared<MenuItem>("A");
    a->SetName("A");
    auto c = std::make_shared<MenuItem>("C");
    c->SetName("C");
    menu->AddMenu(a);
    menu->AddMenu(c);
    auto b = std::make_shared<MenuItem>("B");
    b->SetName("B");
    // Goes in between the two already there: A, C becomes A, B, C.
    menu->AddMenuAt(1, b);
    auto deep = std::make_shared<MenuItem>("Deep");
    deep->SetName("Deep");
    // The index tells apart items that share a name. FindItem with an index wants both to match,
    // so 4 finds this item and 3 finds nothing; without an index the name is enough.
    deep->SetIndex(4);
    b->AddMenu(deep);

    ASSERT_EQ(menu->Count(), 3);
    EXPECT_EQ(menu->MenuAt(1), b);
    EXPECT_EQ(menu->Child("C"), c);
    EXPECT_EQ(menu->Child("Deep"), nullptr) << "Child looks one level down only";
    EXPECT_EQ(menu->FindItem("Deep"), deep);
    EXPECT_EQ(menu->FindItem("Deep", 4), deep);
    EXPECT_EQ(menu->FindItem("Deep", 3), nullptr);
    EXPECT_EQ(deep->Parent(), b);
    EXPECT_EQ(menu->Bar(), nullptr);

    // Closing an item takes it out of its menu, so after this and the removal at position 0 B is
    // the one child left. The test's own pointers keep A and C alive, so it can check that they
    // have forgotten their parent.
    c->Close();
    menu->RemoveMenuAt(0);
    ASSERT_EQ(menu->Count(), 1);
    EXPECT_EQ(menu->MenuAt(0), b);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(c->Parent(), nullptr);
}

TEST(MenuTree, RefusesPositionsOutsideAndItemsThatCannotBeAdded) {
    auto menu = std::make_shared<MenuItem>("Menu");
    auto item = std::make_shared<MenuItem>("Item");
    EXPECT_THROW(menu->MenuAt(0), platform::OutOfBoundsException);
    EXPECT_THROW(menu->RemoveMenuAt(0), platform::OutOfBoundsException);
    // A position equal to the count would append, so in an empty menu 0 is the one valid place and
    // 1 is already outside.
    EXPECT_THROW(menu->AddMenuAt(1, item), platform::OutOfBoundsException);
    EXPECT_THROW(menu->AddMenuAt(-1, item), platform::OutOfBoundsException);
    EXPECT_THROW(menu->AddMenu(nullptr), platform::NilObjectException);

    // From here the item has a parent, which sets up the three refusals below: a second parent, a
    // loop through its own parent, and itself. The counts at the end show that the refused calls
    // changed nothing.
    menu->AddMenu(item);
    auto other = std::make_shared<MenuItem>("Other");
    EXPECT_THROW(other->AddMenu(item), platform::RuntimeException) << "already in a menu";
    EXPECT_THROW(item->AddMenu(menu), platform::RuntimeException) << "would hold itself";
    EXPECT_THROW(item->AddMenu(item), platform::RuntimeException);
    EXPECT_EQ(menu->Count(), 1);
    EXPECT_EQ(item->Count(), 0);
}

TEST(MenuTree, ItemWithoutABarAnswersItsOwnChoice) {
    auto item = std::make_shared<MenuItem>("Loose");
    int chosen = 0;
    item->MenuItemSelected.Set([&] { return ++chosen > 0; });
    // A disabled QAction ignores trigger(), so the item is enabled first.
    item->SetEnabled(true);
    item->Action()->trigger();
    EXPECT_EQ(chosen, 1);
}

}  // namespace

TEST(MenuItem, CopyCarriesCaptionTagMarkAndChoice) {
    auto item = std::make_shared<platform::MenuItem>("Cam && Co");
    item->SetTag(platform::Variant(std::string("device")));
    item->SetHasCheckMark(true);
    int chosen = 0;
    // The handler adds to a counter and answers true. The copy's choice is called below and the
    // same counter goes to 1, so the copy carries the handler itself.
    item->MenuItemSelected.Set([&] { return ++chosen > 0; });
    auto copy = item->Copy();
    EXPECT_NE(copy, item);
    EXPECT_EQ(copy->Text(), "Cam && Co");
    EXPECT_EQ(copy->Tag().ToString(), "device");
    EXPECT_TRUE(copy->HasCheckMark());
    EXPECT_TRUE(copy->MenuItemSelected());
    EXPECT_EQ(chosen, 1);
}
