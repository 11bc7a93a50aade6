// A process-wide registration slot: empty until set, a missing registration is an error that
// names the slot, and an owner that goes clears only its own registration.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/Registration.h"

TEST(Registration, IsEmptyUntilSetAndTheMissingErrorNamesTheSlot) {
    platform::Registration<int*> slot{"test widget"};
    EXPECT_EQ(slot.Get(), nullptr);
    try {
        slot.Require();
        ADD_FAILURE() << "no error";
    } catch (const platform::MissingRegistration& error) {
        EXPECT_STREQ(error.what(), "no test widget is registered");
    }
    int value = 0;
    slot.Set(&value);
    EXPECT_EQ(slot.Require(), &value);
    slot.Clear();
    // Callers that catch the older, wider error still do.
    EXPECT_THROW(slot.Require(), platform::NilObjectException);

    platform::Registration<std::function<int()>> handler{"handler"};
    EXPECT_FALSE(handler.Get());
    handler.Set([] { return 7; });
    EXPECT_EQ(handler.Require()(), 7);
}

TEST(Registration, AnOwnerThatGoesClearsOnlyItsOwnRegistration) {
    platform::Registration<std::shared_ptr<int>> slot{"number"};
    auto older = std::make_shared<int>(1);
    auto newer = std::make_shared<int>(2);
    slot.Set(newer);
    slot.ClearIf(older);
    EXPECT_EQ(slot.Get(), newer);
    slot.ClearIf(newer);
    EXPECT_EQ(slot.Get(), nullptr);
}
