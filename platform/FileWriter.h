#pragma once
// One thread of ours that owns every write the program syncs to the disk, so that the window
// never waits for a disk that is slow to sync.
//
// The hour files are appended to by streams of lines: the window thread encodes a turn's lines
// and hands them over in one batch (Append), without waiting. The writer takes everything handed
// over since its last round, with the lines it kept from failed rounds ahead of it, and writes
// each file in one write and one sync: a slow disk means bigger rounds, not more syncs. Lines a
// full disk did not take are kept for the next round (at most the stream's limit; beyond it the
// oldest are dropped). Each round is told back on the event loop, in order, to the stream's
// handler: where each line landed, what was kept or dropped, and why.
//
// A whole file (the settings, the router's file, a crash report) is one job: written beside the
// old one, synced, renamed over it and its folder synced, so a failed write leaves the old file
// whole. A newer job for the same file replaces one still queued, and both callers hear the
// newer one's result, on the loop.
//
// What crosses: encoded bytes and paths go in under one lock; reports and results come back
// through one queue that the loop empties in order. The writer owns no state the loop touches.
// Drain waits, up to a bound, for everything handed over, and delivers what it has to tell at
// once; the program drains as it quits.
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
    // What one round did with a stream's lines.
    struct Report {
        // Lines handed over that this round took up for the first time.
        std::size_t taken = 0;
        // Their bytes.
        std::size_t takenBytes = 0;
        std::vector<std::filesystem::path> files;
        // In the order the lines were handed over.
        std::vector<Landed> landed;
        // Dropped past the stream's limit, oldest first.
        std::vector<std::uint64_t> dropped;
        // Why a line could not be written; empty when every line of the round was.
        std::string failure;
        // Lines kept for the next round.
        std::size_t kept = 0;
    };
    using ReportHandler = std::function<void(const Report& report)>;

    // A stream's handler is called on the loop, never after CloseStream.
    static std::uint64_t OpenStream(ReportHandler onReport, std::size_t maxKept);
    // Forgets the stream; lines still with the writer are written all the same.
    static void CloseStream(std::uint64_t stream);
    static void Append(std::uint64_t stream, Batch batch);
    // A round for the stream's kept lines even without new ones.
    static void Retry(std::uint64_t stream);

    // Failure's empty when the file was replaced.
    using WholeFileDone = std::function<void(const std::string& failure)>;
    static void WriteWholeFile(const std::filesystem::path& path, std::string bytes,
                               WholeFileDone done = {});

    // How long the program waits for the writer as it quits: a busy disk syncs within a second,
    // a dead one never does.
    static constexpr std::chrono::milliseconds kQuitBound{3000};

    // Waits until the writer has nothing left that was handed over, up to the bound, then tells
    // what there is to tell, here and now. True when nothing was left. Only on the loop.
    static bool Drain(std::chrono::milliseconds bound);
    // Runs every report and result the writer has finished; for the loop.
    static void DeliverFinished();
};

}  // namespace platform
