/*
 * Keeps envelopes as files in one folder until they are sent or pushed out by newer ones. Save
 * writes at once and SaveLater through the file writer; both end in Kept, which trims the folder
 * and tells whether the new file is still there. Trimming lists the folder with Reports, and that
 * listing deletes whatever is not a whole envelope, so the folder must hold nothing else of value.
 */
#include "app/CrashReportStore.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "app/CrashReportEnvelope.h"
#include "platform/FileWriter.h"
#include "platform/Files.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtension = ".envelope";

}  // namespace

CrashReportStore::CrashReportStore(fs::path folder) : folder_(std::move(folder)) {}

bool CrashReportStore::Create() {
    std::error_code error;
    fs::create_directories(folder_, error);
    // create_directories also returns false when the folder is already there, so the folder itself
    // is asked.
    return fs::is_directory(folder_, error);
}

fs::path CrashReportStore::FileFor(std::int64_t utcNs, const std::string& eventId) const {
    char stamp[24];
    // Padded with zeros so that sorting by name sorts by time: unpadded, "10" would come before
    // "9". Times before 1970 count as 0.
    std::snprintf(stamp, sizeof stamp, "%020lld",
                  static_cast<long long>(std::max<std::int64_t>(utcNs, 0)));
    return folder_ / (std::string(stamp) + "-" + eventId + kExtension);
}

std::optional<fs::path> CrashReportStore::Kept(const fs::path& file) {
    // Trimming comes first because it may remove the very file just written, for instance when its
    // time is the oldest; the caller then gets no path.
    Trim();
    std::error_code error;
    if (!fs::exists(file, error)) return std::nullopt;
    return file;
}

std::optional<fs::path> CrashReportStore::Save(std::int64_t utcNs, const std::string& eventId,
                                               const std::string& envelope) {
    const fs::path file = FileFor(utcNs, eventId);
    if (!platform::WriteWholeFile(file, envelope)) return std::nullopt;
    return Kept(file);
}

void CrashReportStore::SaveLater(std::int64_t utcNs, const std::string& eventId,
                                 std::string envelope, Saved done) {
    fs::path file = FileFor(utcNs, eventId);
    platform::FileWriter::WriteWholeFile(file, std::move(envelope),
                                         [this, alive = std::weak_ptr<bool>(alive_), file,
                                          done = std::move(done)](const std::string& failure) {
                                             // The store may be gone by the time the write ends.
                                             // This test has to come before any use of its
                                             // members, and done is then not called.
                                             if (alive.expired()) return;
                                             std::optional<fs::path> kept;
                                             if (failure.empty()) kept = Kept(file);
                                             if (done) done(std::move(kept));
                                         });
}

std::vector<fs::path> CrashReportStore::Reports() {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        bool regular = it->is_regular_file(error);
        auto contents = regular && path.extension() == kExtension ? Read(path) : std::nullopt;
        if (!contents || !IsCrashReportEnvelope(*contents)) {
            // A stray file, a torn write or a folder: nothing the store can send.
            std::error_code ignored;
            fs::remove_all(path, ignored);
            continue;
        }
        files.push_back(path);
    }
    // A directory is listed in no particular order, and Trim relies on the oldest coming first.
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::string> CrashReportStore::Read(const fs::path& file) const {
    return platform::ReadWholeFile(file, kMaxBytes);
}

void CrashReportStore::Remove(const fs::path& file) {
    // A file that is already gone, perhaps trimmed while its report was being sent, is no error
    // here.
    std::error_code error;
    fs::remove(file, error);
}

void CrashReportStore::Trim() {
    auto files = Reports();
    std::uintmax_t total = 0;
    std::vector<std::uintmax_t> sizes;
    for (const auto& file : files) {
        std::error_code error;
        sizes.push_back(fs::file_size(file, error));
        total += sizes.back();
    }
    std::size_t count = files.size();
    // Removes from the oldest on until both limits hold; the sizes were read beforehand, as a
    // removed file has none to ask for.
    for (std::size_t i = 0; i < files.size() && (count > kMaxReports || total > kMaxBytes); ++i) {
        Remove(files[i]);
        --count;
        total -= sizes[i];
    }
}
