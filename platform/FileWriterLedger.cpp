/*
 * Byte offsets drive everything here: a file written past its confirmed end is due a sync unless
 * one is running or a rewrite is pending. Appended moves the written end and queues the lines,
 * TakeSyncs marks the file busy, and Synced either releases queued lines up to the confirmed end
 * or holds further syncs back until Rewritten. RoundBegins, Touched and RoundEnded bracket a
 * writer's round and decide which files stay open.
 */
#include "platform/FileWriterLedger.h"

#include <algorithm>
#include <utility>

namespace platform {

// Searches newest first and skips files no longer current: an older entry with the same path may
// still be waiting for its last lines to be confirmed.
FileWriterLedger::FileRef FileWriterLedger::Current(const std::filesystem::path& path) const {
    for (auto file = files_.rbegin(); file != files_.rend(); ++file)
        if ((*file)->current_ && (*file)->path_ == path) return *file;
    return nullptr;
}

void FileWriterLedger::NoLongerCurrent(File& file) { file.current_ = false; }

FileWriterLedger::FileRef FileWriterLedger::Opened(const std::filesystem::path& path,
                                                   std::shared_ptr<LineFile> handle,
                                                   std::uint64_t end) {
    auto made = std::make_shared<File>();
    made->path_ = path;
    made->handle_ = std::move(handle);
    // What the file already held counts as confirmed, so no sync is due until an append moves
    // writtenEnd_.
    made->writtenEnd_ = made->confirmedEnd_ = made->keptFrom_ = end;
    files_.push_back(made);
    return made;
}

void FileWriterLedger::Forget(const FileRef& file) { std::erase(files_, file); }

std::vector<std::uint64_t> FileWriterLedger::Appended(File& file, std::uint64_t offset,
                                                      std::string_view prefix,
                                                      std::string_view lineBytes,
                                                      const std::vector<LineWritten>& lines) {
    // Someone else changed the file since: what was kept no longer stands where it was.
    if (offset != file.writtenEnd_) {
        file.keptBytes_.clear();
        file.keptFrom_ = offset;
    }
    file.keptBytes_ += prefix;
    file.keptBytes_ += lineBytes;
    // With offset 100, a one-byte prefix and lines of 10 and 20 bytes, the lines begin at 101 and
    // 111, and writtenEnd_ becomes 131.
    std::uint64_t at = offset + prefix.size();
    file.writtenEnd_ = at + lineBytes.size();
    std::vector<std::uint64_t> begins;
    begins.reserve(lines.size());
    for (const LineWritten& line : lines) {
        begins.push_back(at);
        at += line.bytes;
        file.waiting_.push_back({line.stream, line.id, at, line.bytes});
        ++file.waitingByStream_[line.stream];
    }
    return begins;
}

bool FileWriterLedger::AnySyncDue() const {
    return std::any_of(files_.begin(), files_.end(), [&](const FileRef& file) {
        return file->writtenEnd_ > file->confirmedEnd_ && !file->syncing_ && !file->rewriteDue_;
    });
}

std::vector<FileWriterLedger::Sync> FileWriterLedger::TakeSyncs() {
    std::vector<Sync> syncs;
    for (const FileRef& file : files_) {
        if (file->writtenEnd_ <= file->confirmedEnd_ || file->syncing_ || file->rewriteDue_)
            continue;
        file->syncing_ = true;
        // The end is fixed here: lines appended while the sync runs lie past it and need another.
        syncs.push_back({file, file->writtenEnd_});
    }
    return syncs;
}

std::map<std::uint64_t, FileWriter::Report> FileWriterLedger::Synced(File& file, std::uint64_t end,
                                                                     bool synced,
                                                                     const std::string& why) {
    file.syncing_ = false;
    std::map<std::uint64_t, FileWriter::Report> reports;
    if (synced) {
        file.confirmedEnd_ = std::max(file.confirmedEnd_, end);
        file.syncFailure_.clear();
        while (!file.waiting_.empty() && file.waiting_.front().end <= file.confirmedEnd_) {
            const File::Unconfirmed& line = file.waiting_.front();
            FileWriter::Report& report = reports[line.stream];
            report.confirmed.push_back(line.id);
            report.confirmedBytes += line.bytes;
            // The entry goes at zero because SyncFailureOf takes its mere presence as lines still
            // waiting.
            if (--file.waitingByStream_[line.stream] == 0) file.waitingByStream_.erase(line.stream);
            file.waiting_.pop_front();
        }
        if (file.confirmedEnd_ > file.keptFrom_) {
            // With keptFrom_ 100, 31 bytes kept and 111 confirmed, the first 11 bytes go and 20
            // remain, starting at 111.
            const std::uint64_t confirmed = file.confirmedEnd_ - file.keptFrom_;
            file.keptBytes_.erase(0, static_cast<std::size_t>(std::min<std::uint64_t>(
                                         confirmed, file.keptBytes_.size())));
            file.keptFrom_ = file.confirmedEnd_;
        }
    } else {
        // Nothing is cut: the lines stay written, unconfirmed, and are written again in place at
        // the next retry.
        file.rewriteDue_ = true;
        file.syncFailure_ = why;
        // Makes an empty report for each stream waiting here, so that it hears of the failure
        // though nothing was confirmed.
        for (const auto& [stream, count] : file.waitingByStream_) reports[stream];
    }
    for (auto& [stream, report] : reports) {
        report.fromSyncer = true;
        // Looks across all files, after the counts above are updated: a good sync of one file
        // still reports another's failure that holds this stream's lines.
        report.syncFailure = SyncFailureOf(stream);
    }
    return reports;
}

std::string FileWriterLedger::SyncFailureOf(std::uint64_t stream) const {
    for (const FileRef& file : files_)
        if (!file->syncFailure_.empty() && file->waitingByStream_.count(stream))
            return file->syncFailure_;
    return {};
}

void FileWriterLedger::SyncsAbandoned() {
    for (const FileRef& file : files_) file->syncing_ = false;
}

// Leaves rewriteDue_ set, so a file is handed out again at the next call unless Rewritten was
// called for it.
std::vector<FileWriterLedger::Rewrite> FileWriterLedger::TakeRewrites() const {
    std::vector<Rewrite> rewrites;
    for (const FileRef& file : files_)
        if (file->rewriteDue_ && !file->syncing_)
            rewrites.push_back({file, file->keptFrom_, file->keptBytes_});
    return rewrites;
}

// Makes the file due for a sync again; syncFailure_ stays until one succeeds.
void FileWriterLedger::Rewritten(File& file) { file.rewriteDue_ = false; }

bool FileWriterLedger::AnyRewriteDue() const {
    return std::any_of(files_.begin(), files_.end(),
                       [](const FileRef& file) { return file->rewriteDue_; });
}

void FileWriterLedger::RoundBegins() {
    for (const FileRef& file : files_) file->touched_ = false;
}

void FileWriterLedger::Touched(File& file) { file.touched_ = true; }

void FileWriterLedger::RoundEnded() {
    std::erase_if(files_, [](const FileRef& file) {
        // A settled file that is current and was touched stays open for the next round; one idle
        // round closes it.
        return file->waiting_.empty() && !file->syncing_ && !file->rewriteDue_ &&
               file->writtenEnd_ == file->confirmedEnd_ && (!file->current_ || !file->touched_);
    });
}

bool FileWriterLedger::Settled() const {
    // A file awaiting its rewrite counts as settled despite its waiting lines, so a failing disk
    // does not hold up a wait.
    return std::all_of(files_.begin(), files_.end(), [](const FileRef& file) {
        return file->rewriteDue_ || (file->waiting_.empty() && !file->syncing_);
    });
}

}  // namespace platform
