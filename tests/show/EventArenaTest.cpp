/*
 * Checks that an arena and the items allocated from it belong to one thread at a time, that
 * ownership can be handed on, and that use by another thread ends the program.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "show/EventArena.h"

namespace {

struct Item {
    int value = 0;
};

std::shared_ptr<Item> MakeItem(EventArena* arena) {
    return std::allocate_shared<Item>(ArenaAllocator<Item>(arena), Item{7});
}

}  // namespace

TEST(EventArena, ItemsHandedOnWithTheirArenaAreDroppedByTheNewOwner) {
    std::shared_ptr<Item> item;
    const std::thread::id here = std::this_thread::get_id();
    std::thread maker([&] {
        EventArena* arena = EventArena::Make();
        item = MakeItem(arena);
        // Runs on the making thread, which still owns the arena. From here on only the thread
        // named may allocate or free in it.
        arena->HandTo(here);
    });
    maker.join();
    EXPECT_EQ(item->value, 7);
    item.reset();  // the last holder frees the arena on this thread
}

TEST(EventArenaDeathTest, AnotherThreadThatUsesTheArenaStopsTheProgram) {
    // This style runs the test program anew for each death check instead of only forking, which
    // suits statements that start threads.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            EventArena* arena = EventArena::Make();
            auto item = MakeItem(arena);
            std::thread other([&] { MakeItem(arena); });
            other.join();
        },
        "does not own it");
    // Freeing is checked as well as allocating: dropping the last holder on a foreign thread also
    // stops the program.
    EXPECT_DEATH(
        {
            EventArena* arena = EventArena::Make();
            auto item = MakeItem(arena);
            std::thread other([&] { item.reset(); });
            other.join();
        },
        "does not own it");
}
