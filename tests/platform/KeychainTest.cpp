// The desktop keychain through QtKeychain. CTest runs these twice: once inside a session bus
// with a throwaway keyring (keychain_session.sh), once with no session bus and no display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Keychain.h"
#include "tests/common/TestSupport.h"

namespace {

using Result = platform::Keychain::Result;

// One answer from the keychain as the callback delivered it. The password means something when the
// result is Ok; for NotFound the tests expect it empty.
struct ReadAnswer {
    Result result;
    std::string password;
};

// Turns the callback call into a plain return value: the callback fills the local answer while
// WaitFor waits for it. An empty optional means no answer came, so callers check it with
// ASSERT_TRUE before looking inside.
std::optional<ReadAnswer> Read(const std::string& key) {
    std::optional<ReadAnswer> answer;
    platform::Keychain::Get().Read(key, [&](Result result, const std::string& password) {
        answer = ReadAnswer{result, password};
    });
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_TRUE(testsupport::WaitFor([&] { return answer.has_value(); }));
    return answer;
}

std::optional<Result> Write(const std::string& key, const std::string& password) {
    std::optional<Result> answer;
    platform::Keychain::Get().Write(key, password, [&](Result result) { answer = result; });
    EXPECT_TRUE(testsupport::WaitFor([&] { return answer.has_value(); }));
    return answer;
}

std::optional<Result> Delete(const std::string& key) {
    std::optional<Result> answer;
    platform::Keychain::Get().Delete(key, [&](Result result) { answer = result; });
    EXPECT_TRUE(testsupport::WaitFor([&] { return answer.has_value(); }));
    return answer;
}

TEST(DesktopKeychain, KeepsAPasswordForANewJobAndForgetsItOnDelete) {
    const std::string key = "OBSPassword";
    const std::string password = "s3cret w\xC3\xB6rd";
    // An empty optional equals no Result, so a write that was never answered fails here too.
    EXPECT_EQ(Write(key, password), Result::Ok);
    auto read = Read(key);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->result, Result::Ok);
    EXPECT_EQ(read->password, password);

    EXPECT_EQ(Delete(key), Result::Ok);
    read = Read(key);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->result, Result::NotFound);
    EXPECT_EQ(read->password, "");
    // Deleting what is not there is no failure.
    EXPECT_EQ(Delete(key), Result::Ok);
}

TEST(NoKeychain, EveryCallAnswersUnavailable) {
    // Stops the test before it calls the keychain if a session bus address is set, since the
    // answers below hold only without one.
    ASSERT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    auto read = Read("OBSPassword");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->result, Result::Unavailable);
    EXPECT_EQ(Write("OBSPassword", "secret"), Result::Unavailable);
}

}  // namespace
