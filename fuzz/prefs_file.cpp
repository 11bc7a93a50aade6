// Any bytes as a preferences file: reading never crashes, and what a save then writes is valid
// JSON that reads back to the same settings.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "prefs/Preferences.h"
#include "prefs/PreferencesFormat.h"

namespace {

// One settings object made once, in a folder of its own, so the fuzzer touches no real files.
const Preferences& Base() {
    static const Preferences* base = [] {
        std::string folder =
            (std::filesystem::temp_directory_path() / "zevrin-fuzz-prefs-XXXXXX").string();
        if (!mkdtemp(folder.data())) std::abort();
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        static std::string made = folder;
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(made, error);
        });
        return new Preferences();
    }();
    return *base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto root = prefs::ParsePreferencesText(text);
    if (!root) return 0;
    Preferences prefs = Base();
    prefs::ApplyPreferences(*root, prefs);
    const std::string written = prefs::FormatPreferences(prefs);
    auto reread = prefs::ParsePreferencesText(written);
    if (!reread) std::abort();
    Preferences again = Base();
    prefs::ApplyPreferences(*reread, again);
    if (prefs::FormatPreferences(again) != written) std::abort();
    return 0;
}
