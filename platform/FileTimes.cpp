/*
 * Asks the file system through statx for a file's birth or last-write time and gives it as a
 * DateTime. A replacement source, one for the whole process, answers for creation times only;
 * modification times and the start reckoned from them still come from statx.
 */
#include "platform/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>

namespace platform {
namespace {

using Source = std::function<std::optional<DateTime>(const std::filesystem::path& file)>;

Source& CreationSource() {
    static Source source;
    return source;
}

DateTime FromTimestamp(const statx_timestamp& stamp) {
    return DateTime::FromUtcNanoseconds(std::int64_t{stamp.tv_sec} * 1000000000 + stamp.tv_nsec);
}

std::optional<statx_timestamp> Stamp(const std::filesystem::path& file, unsigned int mask) {
    struct statx info {};
    // With no flags set, a symbolic link is followed, so the times are its target's.
    if (statx(AT_FDCWD, file.c_str(), 0, mask, &info) != 0) return std::nullopt;
    // statx can succeed without supplying every requested field; without this check a missing
    // birth time would pass as the zeroed 1970.
    if ((info.stx_mask & mask) != mask) return std::nullopt;
    return mask == STATX_BTIME ? info.stx_btime : info.stx_mtime;
}

}  // namespace

std::optional<DateTime> FileCreationTime(const std::filesystem::path& file) {
    if (CreationSource()) return CreationSource()(file);
    const auto stamp = Stamp(file, STATX_BTIME);
    if (!stamp) return std::nullopt;
    return FromTimestamp(*stamp);
}

void SetFileCreationTimeSource(Source source) { CreationSource() = std::move(source); }

std::optional<DateTime> FileModificationTime(const std::filesystem::path& file) {
    const auto stamp = Stamp(file, STATX_MTIME);
    if (!stamp) return std::nullopt;
    return FromTimestamp(*stamp);
}

std::optional<DateTime> StartFromLastWrite(const std::filesystem::path& file,
                                           double durationSeconds) {
    const std::optional<DateTime> written = FileModificationTime(file);
    if (!written) return std::nullopt;
    // A last write at 12:00:10 and a duration of 10 give 12:00:00.
    return written->AddSeconds(-durationSeconds);
}

}  // namespace platform
