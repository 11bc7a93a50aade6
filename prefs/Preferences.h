#pragma once
// The user's settings, the ten window views and the last movie of each pane, kept in one JSON
// file in the Preferences folder. Saving replaces the file atomically, on the writer thread
// (platform::FileWriter), so the window never waits for the disk; loading never fails and never
// throws away a file it cannot read: such a file is set aside under a ".bad" name.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Registration.h"

class Preferences {
public:
    static constexpr int kViewCount = 10;
    static constexpr const char* kFileName = "com.obrelworks.zevrin.json";

    // Class defaults, then the screen-based defaults of the view slots, then Load, then the
    // check marks of the Video menu items that mirror three settings.
    Preferences();

    // Reads the preferences file; migrates the older plain-text settings files when there is
    // none.
    void Load();
    // Hands every stored setting to the writer; quiet on failure (IsLoaded then keeps its value,
    // the old file stays as it was and the next save tries again). IsLoaded is set as the writer
    // tells that the file was replaced.
    void Save();
    // Saves now where the file is known to be ours (IsLoaded); else, where a write of the whole
    // file is on its way, once that write has replaced the file, so that what changed after the
    // write was handed over is not lost behind it.
    void SaveWhenOurs();
    // Why the last save the writer finished failed; empty when it worked. For a failure the user
    // must hear of, as at quit (after platform::FileWriter::Drain).
    const std::string& SaveFailure() const { return saveFailure_; }
    // A save is still with the writer, its result not heard yet.
    bool Saving() const { return writesInFlight_ > 0; }

    // Puts or takes the check mark of a menu item; the application registers it at start-up,
    // before the preferences are created.
    using MenuItemChecker = std::function<void(const std::string& itemName, bool checked)>;
    static inline platform::Registration<MenuItemChecker> SetMenuItemChecked{
        "menu check-mark handler"};

    bool CreateChaptersForCues = false;
    bool CreateChaptersForScenes = true;
    std::string EOSIP = "10.101.31.101";
    std::int64_t EOSUser = 1;
    bool EOSUseSLIP = true;
    std::optional<std::filesystem::path> FileLocation1;
    std::optional<std::filesystem::path> FileLocation2;
    bool InvertScrollDirection = false;
    bool IsLoaded = false;
    std::string OBSIP = "127.0.0.1";
    std::int64_t OBSPort = 4455;
    // By OBS version: how long before OBS's own count of a running recording it really began,
    // learned on recordings the OBS link saw start.
    std::map<std::string, double> OBSRecordStartLags;
    std::array<std::int64_t, kViewCount> PositionCueListWidth{};
    std::array<std::int64_t, kViewCount> PositionHeight{};
    std::array<double, kViewCount> PositionMoviePlayersX{};
    std::array<double, kViewCount> PositionMoviePlayersY{};
    std::array<std::int64_t, kViewCount> PositionSelectedMP{};
    std::array<std::int64_t, kViewCount> PositionWidth{};
    std::array<std::int64_t, kViewCount> PositionX{};
    std::array<std::int64_t, kViewCount> PositionY{};
    bool PulseWhenRecording = true;
    double ScrubSpeed = 0.5;
    bool StopRecordingOnBack = false;
    bool StopRecordingOnBackPrompt = true;
    bool StopRecordingOnGoToCue = false;
    bool StopRecordingOnGoToCuePrompt = true;

private:
    // Then runs afterWritten once the file is replaced.
    void WriteFile(std::function<void()> afterWritten = {});
    void MigratePlainTextSettings();

    std::string saveFailure_;
    // Writes handed to the writer whose result has not come back yet.
    int writesInFlight_ = 0;
    bool saveWhenWritten_ = false;
    // The writer's answer may come after the preferences are gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The application object registers the preferences it makes; lower layers reach them here.
inline platform::Registration<Preferences*> RegisteredPrefs{"preferences"};
// The application's preferences, or null when none are registered.
inline Preferences* Prefs() { return RegisteredPrefs.Get(); }
// The registered preferences; throws platform::MissingRegistration when none are registered.
inline Preferences& RequirePrefs() { return *RegisteredPrefs.Require(); }
