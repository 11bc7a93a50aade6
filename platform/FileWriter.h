#pragma once
// Two threads of ours that own every write the program syncs to the disk, so that the window
// never waits for the disk and a slow sync never holds a line back.
//
// The hour files are appended to by streams of lines: the window thread encodes a turn's lines
// and hands them over in one batch (Append), without waiting. The writer ("file writer") takes
// everything handed over since its last round, with the lines it kept from failed writes ahead of
// it, and writes each file's share in one write at once, whatever a sync is doing; it tells
// where each line landed as soon as it is written. The syncer ("file syncer") follows on its own:
// one fdatasync per file per round on the descriptor that wrote (a slow disk means fewer, bigger
// syncs, never a later write), the folder's too for a new file, and then tells which lines are
// confirmed on the disk. Only the writer changes a file's length. A failed sync cuts nothing:
// its lines stay written and unconfirmed, and at the next paced retry the writer writes the same
// bytes again at the same offsets (the system may have let go of them) before the syncer tries
// again. Lines a file cannot take (a full disk) are kept, at most the stream's limit (beyond it
// the oldest are dropped), and tried again every kRetryInterval on the writer's own, never at
// each hand-over; lines for that file handed over meanwhile join them.
//
// A whole file (the settings, the router's file, a crash report) is one job of the syncer's:
// written beside the old one, synced, renamed over it and its folder synced, so a failed write
// leaves the old file whole. A newer job for the same file replaces one still queued, and both
// callers hear the newer one's result, on the loop.
//
// What crosses: encoded bytes and paths go in under one lock; reports and results come back to
// the loop in the order they were made, all that waits for it taken by one call through
// platform::PostToLoop. The threads own no state the loop touches. Each round runs under the
// guard: a fault ends that round, its lines kept, and is reported through the
// unhandled-exception handler on the loop.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class FileWriter {
public:
    // A turn's lines for the append files.
    struct Batch {
        std::vector<std::filesystem::path> files;
        // The first lines of each file, for when this batch's line makes it.
        std::vector<std::string> newFileLines;
        struct Line {
            std::uint64_t id = 0;    // the stream's own number for the line
            std::uint32_t file = 0;  // in files
            std::string text;        // one whole line with its line feed
        };
        std::vector<Line> lines;
    };
    struct Landed {
        std::uint64_t id = 0;
        std::uint32_t file = 0;    // in Report::files
        std::uint64_t offset = 0;  // where the line begins
    };
    // What either thread did with a stream's lines: the writer tells each file's lines as soon
    // as they are written, and then how its round ended.
    struct Report {
        std::vector<std::filesystem::path> files;
        // Written now, in the order the lines were handed over; not yet confirmed.
        std::vector<Landed> landed;
        std::size_t landedBytes = 0;
        // The end of the writer's round: what follows is told then only.
        bool roundEnd = false;
        // Dropped past the stream's limit, oldest first.
        std::vector<std::uint64_t> dropped;
        std::size_t droppedBytes = 0;
        // Why a line could not be written; empty when every line of the round was.
        std::string failure;
        // Lines kept for the next attempt, and their bytes.
        std::size_t kept = 0;
        std::size_t keptBytes = 0;
        // The syncer's: written lines a sync has now confirmed on the disk, and their bytes.
        std::vector<std::uint64_t> confirmed;
        std::size_t confirmedBytes = 0;
        // Why a sync failed; stays set in the reports until a sync confirms the stream's lines
        // again.
        std::string syncFailure;
        bool fromSyncer = false;
    };
    using ReportHandler = std::function<void(const Report& report)>;

    // A stream's handler is called on the loop, never after CloseStream.
    static std::uint64_t OpenStream(ReportHandler onReport, std::size_t maxKept);
    // Forgets the stream; lines still with the writer are written and synced all the same.
    static void CloseStream(std::uint64_t stream);
    static void Append(std::uint64_t stream, Batch batch);
    // The next attempt for every kept line and failed sync at once, not at the paced time.
    static void Retry(std::uint64_t stream);

    // Failure's empty when the file was replaced.
    using WholeFileDone = std::function<void(const std::string& failure)>;
    static void WriteWholeFile(const std::filesystem::path& path, std::string bytes,
                               WholeFileDone done = {});

    // How often kept lines and failed syncs are tried again.
    static constexpr std::chrono::milliseconds kRetryInterval{1000};

    enum class Until {
        // Every line handed over is written, or kept by a failed write, and every whole file
        // job is done.
        Written,
        // Besides, every written line is confirmed on the disk, or waits for a failed sync's
        // retry.
        OnDisk,
    };
    // Waits, up to the bound, until the writer is done so far; then runs here what the threads
    // have posted to the loop, so that their reports are told now. True when it was done: lines
    // kept or a sync failed may still wait for a retry. Only on the loop.
    static bool Drain(std::chrono::milliseconds bound, Until until = Until::OnDisk);
    // The same wait, without running anything posted: for a log going away.
    static bool WaitUntilWritten(std::chrono::milliseconds bound, Until until = Until::Written);

    // From now on none of the stream's lines is written: what was not written by now is not, as
    // the program tells as it quits. A write already under way stops before its next bytes.
    static void StopWriting(std::uint64_t stream);
};

}  // namespace platform
