#pragma once
// The file writer's account of the append files it holds open: for each, how far it is written
// and how far a sync has confirmed it, the lines of each stream waiting for that confirmation, a
// failed sync with the bytes kept to write again in place at the next retry, and which files a
// round of the writer touched. It has no thread and touches no file: the writer and the syncer
// keep it under their one lock, do the writing and syncing themselves and tell it what came of
// each, and it says what is due next and what to report.
//
// A file's road: written (its lines wait), synced (confirmed up to where the sync began), or a
// sync failed (nothing is taken back: the lines stay written and unconfirmed, no sync is due
// until the kept bytes are written again at a retry, and then the next good sync confirms them).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileWriter.h"

namespace platform {

class LineFile;

class FileWriterLedger {
public:
    // One open file. The handle is the writer's; the ledger only carries it.
    class File {
    public:
        const std::filesystem::path& Path() const { return path_; }
        const std::shared_ptr<LineFile>& Handle() const { return handle_; }
        std::uint64_t WrittenEnd() const { return writtenEnd_; }
        std::uint64_t ConfirmedEnd() const { return confirmedEnd_; }
        // Written and not confirmed, from where the last good sync ended: what a rewrite writes
        // again, from KeptFrom on.
        std::uint64_t KeptFrom() const { return keptFrom_; }
        const std::string& KeptBytes() const { return keptBytes_; }
        bool Syncing() const { return syncing_; }
        bool RewriteDue() const { return rewriteDue_; }
        const std::string& SyncFailure() const { return syncFailure_; }
        std::size_t LinesWaiting() const { return waiting_.size(); }

    private:
        friend class FileWriterLedger;
        // A line written and not yet confirmed on the disk.
        struct Unconfirmed {
            std::uint64_t stream = 0;
            std::uint64_t id = 0;
            std::uint64_t end = 0;  // where the line ends in the file
            std::size_t bytes = 0;
        };

        std::filesystem::path path_;
        std::shared_ptr<LineFile> handle_;
        // The file its path names, as far as the writer knows.
        bool current_ = true;
        // Written in the writer's present round.
        bool touched_ = false;
        std::uint64_t writtenEnd_ = 0;
        std::uint64_t confirmedEnd_ = 0;
        std::uint64_t keptFrom_ = 0;
        std::string keptBytes_;
        std::deque<Unconfirmed> waiting_;
        // How many of the waiting lines are each stream's.
        std::map<std::uint64_t, std::size_t> waitingByStream_;
        bool syncing_ = false;
        bool rewriteDue_ = false;
        std::string syncFailure_;
    };
    using FileRef = std::shared_ptr<File>;

    // The file the path names as far as the writer knows, or null.
    FileRef Current(const std::filesystem::path& path) const;
    // The path names another file now (removed or replaced): what waits on this one stays until
    // it is settled, and the next lines open the path anew.
    void NoLongerCurrent(File& file);
    // A file the writer opened (or made), `end` bytes long.
    FileRef Opened(const std::filesystem::path& path, std::shared_ptr<LineFile> handle,
                   std::uint64_t end);
    // A file the writer made that took nothing and was removed again.
    void Forget(const FileRef& file);

    // One line of an append, in the order written.
    struct LineWritten {
        std::uint64_t stream = 0;
        std::uint64_t id = 0;
        std::size_t bytes = 0;
    };
    // What an append put in the file: at `offset` the prefix (a new file's first lines, or the
    // line feed that ends a torn last line), then `lineBytes`, the whole lines of `lines` it took.
    // Where each of those lines begins, in their order.
    std::vector<std::uint64_t> Appended(File& file, std::uint64_t offset, std::string_view prefix,
                                        std::string_view lineBytes,
                                        const std::vector<LineWritten>& lines);

    // A sync the syncer is to make: the file, up to where it is written now.
    struct Sync {
        FileRef file;
        std::uint64_t end = 0;
    };
    // Whether a file waits for a sync: written past its confirmation, no sync or rewrite under
    // way or due.
    bool AnySyncDue() const;
    // This round's syncs, one for each file due, marked as under way.
    std::vector<Sync> TakeSyncs();
    // What a sync of the file up to `end` did: for every stream with lines in the file, a report
    // of the lines it confirmed (none when it failed) and of the sync failure that still holds
    // the stream's lines, if one does.
    std::map<std::uint64_t, FileWriter::Report> Synced(File& file, std::uint64_t end, bool synced,
                                                       const std::string& why);
    // The syncer's round ended by a fault: none of its syncs is under way any more.
    void SyncsAbandoned();

    // At a retry: each file whose sync failed, with the bytes to write again where they were.
    struct Rewrite {
        FileRef file;
        std::uint64_t from = 0;
        std::string bytes;
    };
    std::vector<Rewrite> TakeRewrites() const;
    // The bytes were written again: the next sync may confirm them.
    void Rewritten(File& file);
    bool AnyRewriteDue() const;

    // The writer's round begins: no file is touched yet.
    void RoundBegins();
    void Touched(File& file);
    // The round ended: a file nothing waits on that the round passed by, or that its path no
    // longer names, is closed.
    void RoundEnded();

    // Every written line is confirmed, or waits for a failed sync's retry; and no sync is under
    // way.
    bool Settled() const;

    const std::vector<FileRef>& Files() const { return files_; }

private:
    std::string SyncFailureOf(std::uint64_t stream) const;

    std::vector<FileRef> files_;
};

}  // namespace platform
