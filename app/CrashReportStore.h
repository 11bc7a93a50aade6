#pragma once
// The offline store: one file per report envelope, oldest first by name, bounded in count and
// size so a run of failures cannot fill the disk.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CrashReportStore {
public:
    static constexpr std::size_t kMaxReports = 100;
    static constexpr std::uintmax_t kMaxBytes = 5 * 1024 * 1024;

    explicit CrashReportStore(std::filesystem::path folder);

    const std::filesystem::path& Folder() const { return folder_; }
    // Makes the folder; false when it cannot be made.
    bool Create();
    // Writes one envelope atomically and trims the store; the file's path, or nothing.
    std::optional<std::filesystem::path> Save(std::int64_t utcNs, const std::string& eventId,
                                              const std::string& envelope);
    // The same on the writer thread (platform::FileWriter): done hears the file's path, or
    // nothing, on the loop, unless the store is gone by then.
    using Saved = std::function<void(std::optional<std::filesystem::path> file)>;
    void SaveLater(std::int64_t utcNs, const std::string& eventId, std::string envelope,
                   Saved done);
    // Every stored envelope, oldest first. Files that are not envelopes are removed.
    std::vector<std::filesystem::path> Reports();
    std::optional<std::string> Read(const std::filesystem::path& file) const;
    void Remove(const std::filesystem::path& file);
    // Removes the oldest reports until at most kMaxReports and kMaxBytes remain.
    void Trim();

private:
    std::filesystem::path FileFor(std::int64_t utcNs, const std::string& eventId) const;
    // After a file was written: trims the store, and the file's path when it stayed.
    std::optional<std::filesystem::path> Kept(const std::filesystem::path& file);

    std::filesystem::path folder_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
