/*
 * Tests a callback slot with room for one handler: without one, a call returns the result type's
 * empty value, and setting another replaces the first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Event.h"

TEST(Event, WithoutHandlerAnswersFalseOrNull) {
    platform::Event<bool(int)> consumed;
    platform::Event<std::shared_ptr<std::string>()> made;
    platform::Event<void()> plain;
    EXPECT_FALSE(consumed(1));
    EXPECT_EQ(made(), nullptr);
    plain();  // nothing happens
    EXPECT_FALSE(consumed.HasHandler());
}

TEST(Event, CallsTheOneHandlerUntilCleared) {
    platform::Event<int(int, int)> add;
    add.Set([](int a, int b) { return a + b; });
    EXPECT_TRUE(add.HasHandler());
    EXPECT_EQ(add(2, 3), 5);
    add.Set([](int a, int b) { return a * b; });
    EXPECT_EQ(add(2, 3), 6);
    add.Clear();
    EXPECT_EQ(add(2, 3), 0);
}

TEST(Event, HandlerMayReplaceItselfWhileRunning) {
    platform::Event<int()> event;
    int calls = 0;
    event.Set([&] {
        ++calls;
        // Replaces the handler that is still running, which must stay intact long enough to return
        // its 1; the next call gets 2 and leaves the count alone.
        event.Set([] { return 2; });
        return 1;
    });
    EXPECT_EQ(event(), 1);
    EXPECT_EQ(event(), 2);
    EXPECT_EQ(calls, 1);
}
