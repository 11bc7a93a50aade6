#include "app/CrashReportStore.h"

#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "app/CrashReportEnvelope.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtension = ".envelope";

}  // namespace

CrashReportStore::CrashReportStore(fs::path folder) : folder_(std::move(folder)) {}

bool CrashReportStore::Create() {
    std::error_code error;
    fs::create_directories(folder_, error);
    return fs::is_directory(folder_, error);
}

std::optional<fs::path> CrashReportStore::Save(std::int64_t utcNs, const std::string& eventId,
                                               const std::string& envelope) {
    char stamp[24];
    std::snprintf(stamp, sizeof stamp, "%020lld",
                  static_cast<long long>(std::max<std::int64_t>(utcNs, 0)));
    fs::path file = folder_ / (std::string(stamp) + "-" + eventId + kExtension);
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly)) return std::nullopt;
    out.write(envelope.data(), static_cast<qint64>(envelope.size()));
    if (!out.commit()) return std::nullopt;
    Trim();
    std::error_code error;
    if (!fs::exists(file, error)) return std::nullopt;
    return file;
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
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::string> CrashReportStore::Read(const fs::path& file) const {
    std::error_code error;
    auto size = fs::file_size(file, error);
    if (error || size > kMaxBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
    return bytes;
}

void CrashReportStore::Remove(const fs::path& file) {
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
    for (std::size_t i = 0; i < files.size() && (count > kMaxReports || total > kMaxBytes); ++i) {
        Remove(files[i]);
        --count;
        total -= sizes[i];
    }
}
