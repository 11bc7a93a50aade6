#pragma once
// The offline store: one file per report envelope, oldest first by name, bounded in count and
// size so a run of failures cannot fill the disk.
#include <cstdint>
#include <filesystem>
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
    // Every stored envelope, oldest first. Files that are not envelopes are removed.
    std::vector<std::filesystem::path> Reports();
    std::optional<std::string> Read(const std::filesystem::path& file) const;
    void Remove(const std::filesystem::path& file);
    // Removes the oldest reports until at most kMaxReports and kMaxBytes remain.
    void Trim();

private:
    std::filesystem::path folder_;
};
