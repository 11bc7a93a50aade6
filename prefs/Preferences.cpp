#include "prefs/Preferences.h"

#include <cmath>
#include <system_error>
#include <vector>

#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/FileWriter.h"
#include "platform/Files.h"
#include "platform/MainScreen.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Variant.h"
#include "prefs/PreferencesFormat.h"

namespace fs = std::filesystem;

namespace {

// A real preferences file is a few kilobytes; anything far larger is not ours.
constexpr std::uint64_t kMaxFileBytes = 4 * 1024 * 1024;
// An old settings file holds one short value.
constexpr std::uint64_t kMaxPlainTextBytes = 64 * 1024;

// Moves a file the program cannot use out of the way, next to where it was, under a name with
// a time stamp, so the user can still recover what it held.
bool SetAside(const fs::path& path) {
    const std::string stamp = platform::Clock::Now().Format("yyyy-MM-dd-HHmmss");
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string name = path.filename().string() + "." + stamp;
        if (attempt > 1) name += "-" + std::to_string(attempt);
        const fs::path target = path.parent_path() / (name + ".bad");
        std::error_code error;
        if (fs::exists(fs::symlink_status(target, error))) continue;
        fs::rename(path, target, error);
        return !error;
    }
    return false;
}

// The leading number of a text, truncated toward zero; a non-finite number keeps the setting.
void TakeWholeNumber(const std::string& text, std::int64_t& setting) {
    platform::Variant value(text);
    if (std::isfinite(value.ToDouble())) setting = value.ToInt64();
}

struct PlainTextSetting {
    const char* fileName;
    void (*apply)(Preferences&, const std::string& trimmed);
};

const PlainTextSetting kPlainTextSettings[] = {
    {"com.obrelworks.zevrin.obs.ip.txt", [](Preferences& p, const std::string& t) { p.OBSIP = t; }},
    {"com.obrelworks.zevrin.obs.port.txt",
     [](Preferences& p, const std::string& t) { TakeWholeNumber(t, p.OBSPort); }},
    {"com.obrelworks.zevrin.eos.ip.txt", [](Preferences& p, const std::string& t) { p.EOSIP = t; }},
    {"com.obrelworks.zevrin.eos.userid.txt",
     [](Preferences& p, const std::string& t) { TakeWholeNumber(t, p.EOSUser); }},
    {"com.obrelworks.zevrin.eos.tcpformat.txt",
     [](Preferences& p, const std::string& t) { p.EOSUseSLIP = t == "1"; }},
};

}  // namespace

Preferences::Preferences() {
    IsLoaded = false;
    const platform::ScreenArea area = platform::MainScreenAvailableArea();
    for (int n = 0; n < kViewCount; ++n) {
        PositionX[n] = area.left + 60;
        PositionY[n] = area.top + 60;
        PositionWidth[n] = area.width - 120;
        PositionHeight[n] = area.height - 120;
        PositionCueListWidth[n] = 300;
        PositionMoviePlayersX[n] = 0.5;
        PositionMoviePlayersY[n] = 0.4;
        PositionSelectedMP[n] = 1;
    }
    Load();
    if (const MenuItemChecker& check = SetMenuItemChecked.Get()) {
        check("VideoCreateChapterForScenes", CreateChaptersForScenes);
        check("VideoCreateChaptersForCueTriggers", CreateChaptersForCues);
        check("VideoInvertScrollWheel", InvertScrollDirection);
    }
}

void Preferences::Load() {
    const fs::path folder = platform::PreferencesFolder();
    if (folder.empty()) {
        Save();
        return;
    }
    const fs::path path = folder / kFileName;
    std::string text;
    std::optional<platform::Json> root;
    switch (platform::ReadWholeFile(path, kMaxFileBytes, text)) {
        case platform::FileRead::Missing:
            MigratePlainTextSettings();
            return;
        case platform::FileRead::Failed:
            // Something is there that cannot be read: keep it, never write over it.
            if (SetAside(path)) MigratePlainTextSettings();
            return;
        case platform::FileRead::TooLarge:
            break;
        case platform::FileRead::Read:
            root = prefs::ParsePreferencesText(text);
            break;
    }
    if (!root) {
        // Not a preferences file we can parse: keep the user's text under another name, then
        // start again from the defaults.
        if (SetAside(path)) Save();
        return;
    }
    prefs::ApplyPreferences(*root, *this);
    IsLoaded = true;
}

void Preferences::Save() { WriteFile(); }

void Preferences::SaveWhenOurs() {
    if (IsLoaded) {
        Save();
    } else if (writesInFlight_ > 0) {
        saveWhenWritten_ = true;
    }
}

void Preferences::WriteFile(std::function<void()> afterWritten) {
    const fs::path path = platform::PreferencesFolder() / kFileName;
    if (!platform::EnsurePreferencesFolder()) {
        saveFailure_ = "cannot make the folder " + path.parent_path().string();
        return;
    }
    ++writesInFlight_;
    platform::FileWriter::WriteWholeFile(
        path, prefs::FormatPreferences(*this),
        [this, alive = std::weak_ptr<bool>(alive_),
         afterWritten = std::move(afterWritten)](const std::string& failure) {
            if (alive.expired()) return;
            --writesInFlight_;
            saveFailure_ = failure;
            if (!failure.empty()) {
                // A save still waiting rides on a write still out.
                if (writesInFlight_ == 0) saveWhenWritten_ = false;
                return;
            }
            IsLoaded = true;
            if (afterWritten) afterWritten();
            if (saveWhenWritten_ && writesInFlight_ == 0) {
                saveWhenWritten_ = false;
                Save();
            }
        });
}

void Preferences::MigratePlainTextSettings() {
    const fs::path folder = platform::PreferencesFolder();
    std::vector<fs::path> taken;
    for (const auto& setting : kPlainTextSettings) {
        const fs::path path = folder / setting.fileName;
        const std::optional<std::string> text = platform::ReadWholeFile(path, kMaxPlainTextBytes);
        if (!text) continue;
        setting.apply(*this, std::string(platform::TrimBlanks(*text)));
        taken.push_back(path);
    }
    // Only once the values are safe in the new file may the old files go.
    WriteFile([taken] {
        for (const auto& path : taken) {
            std::error_code error;
            fs::remove(path, error);
        }
    });
}
