// Without a display, ShowApp finds no other program; tests/app/x11 drives it on a real one.
#include <cstdlib>
#include <optional>
#include <string>

#include "AppFixture.h"
#include "platform/RunningApplications.h"

TEST_F(AppTest, WithoutADisplayNoProgramsAreListed) {
    const char* old = std::getenv("DISPLAY");
    const std::optional<std::string> previous =
        old ? std::optional<std::string>(old) : std::nullopt;
    unsetenv("DISPLAY");
    EXPECT_TRUE(platform::RunningApplications::Current().Applications().empty());
    setenv("DISPLAY", ":99999", 1);
    EXPECT_TRUE(platform::RunningApplications::Current().Applications().empty());
    if (previous) {
        setenv("DISPLAY", previous->c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}
