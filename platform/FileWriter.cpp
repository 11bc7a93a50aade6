#include "platform/FileWriter.h"

#include <pthread.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/FileWriterLedger.h"
#include "platform/Files.h"
#include "platform/Guard.h"
#include "platform/LoopPost.h"

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace platform {
namespace {

// While lines keep coming, a file is synced at most this often.
constexpr std::chrono::milliseconds kSyncGather{100};

struct FileOfLines {
    fs::path path;
    std::string newFileLines;
};

struct Line {
    std::uint64_t id = 0;
    std::shared_ptr<const FileOfLines> file;
    std::string text;
};

struct Stream {
    std::size_t maxKept = 0;
    // Under the lock: some of the incoming lines are for a file not paused, so they are due now.
    bool due = false;
    // Set once; read by the writer between its writes.
    std::atomic<bool> stopped{false};
    // Under the lock: handed over and not yet taken up.
    std::deque<Line> incoming;
    bool closed = false;
    // The writer's own: lines a file did not take, oldest first, and their bytes. Every one is
    // for a file paused until the next retry.
    std::deque<Line> kept;
    std::size_t keptBytes = 0;
};

struct WholeFileJob {
    fs::path path;
    std::string bytes;
    std::vector<FileWriter::WholeFileDone> done;
};

class Writer {
public:
    // Made on first use and never destroyed while a thread of it may still run: the program's
    // end does not wait for a disk (Finish).
    static Writer& Get() {
        static Writer* writer = new Writer;
        return *writer;
    }

    std::uint64_t OpenStream(FileWriter::ReportHandler onReport, std::size_t maxKept) {
        EnsureStarted();
        std::lock_guard lock(mutex_);
        const std::uint64_t id = ++lastStream_;
        auto stream = std::make_shared<Stream>();
        stream->maxKept = maxKept;
        streams_[id] = std::move(stream);
        handlers_[id] = std::move(onReport);
        return id;
    }

    void CloseStream(std::uint64_t id) {
        handlers_.erase(id);
        std::lock_guard lock(mutex_);
        if (const auto found = streams_.find(id); found != streams_.end())
            found->second->closed = true;
    }

    void Append(std::uint64_t id, FileWriter::Batch batch) {
        if (batch.lines.empty()) return;
        bool due = false;
        std::vector<std::shared_ptr<const FileOfLines>> files;
        files.reserve(batch.files.size());
        for (std::size_t i = 0; i < batch.files.size(); ++i)
            files.push_back(std::make_shared<const FileOfLines>(FileOfLines{
                std::move(batch.files[i]),
                i < batch.newFileLines.size() ? std::move(batch.newFileLines[i]) : std::string()}));
        {
            std::lock_guard lock(mutex_);
            const auto found = streams_.find(id);
            if (found == streams_.end()) return;
            Stream& stream = *found->second;
            for (auto& line : batch.lines) {
                if (line.file >= files.size()) continue;
                // Lines for a file that failed wait for the retry, and wake no one.
                if (!paused_.count(files[line.file]->path)) due = stream.due = true;
                stream.incoming.push_back(Line{line.id, files[line.file], std::move(line.text)});
            }
        }
        if (due) wakeWriter_.notify_one();
    }

    void Retry(std::uint64_t id) {
        {
            std::lock_guard lock(mutex_);
            if (!streams_.count(id)) return;
            retryNow_ = true;
        }
        wakeWriter_.notify_one();
    }

    void WriteWholeFile(const fs::path& path, std::string bytes, FileWriter::WholeFileDone done) {
        EnsureStarted();
        {
            std::lock_guard lock(mutex_);
            auto queued = std::find_if(wholeFiles_.begin(), wholeFiles_.end(),
                                       [&](const WholeFileJob& job) { return job.path == path; });
            if (queued == wholeFiles_.end()) {
                wholeFiles_.push_back(WholeFileJob{path, std::move(bytes), {}});
                queued = wholeFiles_.end() - 1;
            } else {
                queued->bytes = std::move(bytes);
            }
            if (done) queued->done.push_back(std::move(done));
        }
        wakeSyncer_.notify_one();
    }

    bool Wait(std::chrono::milliseconds bound, FileWriter::Until until) {
        std::unique_lock lock(mutex_);
        // Lines waiting for a failed file's retry are taken up now, as kept ones: a drain hears
        // of every line handed over.
        takeUp_ = true;
        wakeWriter_.notify_one();
        // Whoever waits for the disk has the syncer sync at once.
        const bool onDisk = until == FileWriter::Until::OnDisk;
        if (onDisk) {
            ++diskWaiters_;
            wakeSyncer_.notify_one();
        }
        const bool settled = settled_.wait_for(lock, bound, [&] { return Settled(until); });
        if (onDisk) --diskWaiters_;
        return settled;
    }

    void StopWriting(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        if (const auto found = streams_.find(id); found != streams_.end())
            found->second->stopped.store(true);
    }

    // On the loop: the handler of a stream that is still open.
    void Tell(std::uint64_t id, const FileWriter::Report& report) {
        const auto found = handlers_.find(id);
        if (found != handlers_.end() && found->second) found->second(report);
    }

    // On the loop: what the threads made for it up to now, in order. One at a time from the
    // front, so that a call that opens a nested loop lets the later ones run there, still in
    // order; what comes meanwhile waits for the next delivery, so that threads that report
    // without pause never keep the loop from its other events.
    void Deliver() {
        std::size_t count = 0;
        {
            std::lock_guard lock(mutex_);
            deliveryPosted_ = false;
            count = toLoop_.size();
        }
        for (; count > 0; --count) {
            std::function<void()> call;
            {
                std::lock_guard lock(mutex_);
                if (toLoop_.empty()) return;
                call = std::move(toLoop_.front());
                toLoop_.pop_front();
                if (!toLoop_.empty()) PostDelivery();
            }
            Guard(call);
        }
    }

private:
    Writer() = default;

    void EnsureStarted() {
        if (started_) return;
        started_ = true;
        writer_ = std::thread([this] { RunWriter(); });
        pthread_setname_np(writer_.native_handle(), "file writer");
        syncer_ = std::thread([this] { RunSyncer(); });
        pthread_setname_np(syncer_.native_handle(), "file syncer");
        // As the application goes, before what the threads post to is gone.
        if (QCoreApplication::instance()) qAddPostRoutine([] { Writer::Get().Finish(); });
    }

    // The program ends: the threads stop posting and end once out of what they are doing. A
    // thread still inside a write or a sync is left to the process's end, with this object,
    // rather than waited for.
    void Finish() {
        bool writerBusy = false;
        bool syncerBusy = false;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            writerBusy = writerBusy_;
            syncerBusy = syncerBusy_;
        }
        wakeWriter_.notify_all();
        wakeSyncer_.notify_all();
        for (auto [thread, busy] : {std::pair{&writer_, writerBusy}, {&syncer_, syncerBusy}}) {
            if (!thread->joinable()) continue;
            if (busy)
                thread->detach();
            else
                thread->join();
        }
    }

    bool AnyIncoming() const {
        return std::any_of(streams_.begin(), streams_.end(), [](const auto& stream) {
            return stream.second->due && !stream.second->stopped.load();
        });
    }

    bool AnyToSync() const { return ledger_.AnySyncDue(); }

    bool Settled(FileWriter::Until until) const {
        if (writerBusy_ || retryNow_ || AnyIncoming() || !wholeFiles_.empty() || wholeFilesRunning_)
            return false;
        if (until == FileWriter::Until::Written) return true;
        return !syncerBusy_ && ledger_.Settled();
    }

    // Hands a report to the loop, unless the program has ended. Under the lock, so that reports
    // of both threads reach the loop in the order they were made.
    void Post(std::uint64_t stream, FileWriter::Report report) {
        ToLoop([this, stream, report = std::move(report)] { Tell(stream, report); });
    }

    // Under the lock. What the threads tell the loop waits in a list of the writer's own, and one
    // call on the loop takes all that waits: the threads make several reports for each turn of
    // the loop in a flood, and a call of its own for each would leave the loop ever further
    // behind what was written.
    void ToLoop(std::function<void()> call) {
        if (stopping_) return;
        toLoop_.push_back(std::move(call));
        PostDelivery();
    }

    // Under the lock.
    void PostDelivery() {
        if (deliveryPosted_) return;
        deliveryPosted_ = true;
        PostToLoop([this] { Deliver(); });
    }

    // The threads' bodies run under the guard: a fault outside a round's own (which keeps its
    // lines) ends what the thread was doing, is reported on the loop, and the thread goes on.
    void RunWriter() {
        while (!GuardOffLoop([this] { WriterLoop(); })) {
            std::lock_guard lock(mutex_);
            writerBusy_ = false;
            if (stopping_) return;
        }
    }

    void RunSyncer() {
        while (!GuardOffLoop([this] { SyncerLoop(); })) {
            std::lock_guard lock(mutex_);
            syncerBusy_ = false;
            wholeFilesRunning_ = false;
            ledger_.SyncsAbandoned();
            if (stopping_) return;
        }
    }

    void WriterLoop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            const auto due = [&] {
                return stopping_ || retryNow_ || takeUp_ || AnyIncoming() ||
                       (retryAt_ && SteadyClock::now() >= *retryAt_);
            };
            // No waiting on the predicate: a retry set meanwhile (a sync failed) must bring the
            // wait's end forward, and only a look at it after each wake-up does.
            if (!due()) {
                if (retryAt_)
                    wakeWriter_.wait_until(lock, *retryAt_);
                else
                    wakeWriter_.wait(lock);
                continue;
            }
            if (stopping_) return;
            const bool retry = retryNow_ || (retryAt_ && SteadyClock::now() >= *retryAt_);
            if (retry) {
                retryNow_ = false;
                retryAt_.reset();
            }
            // The lines to write: every stream's new ones, and its kept ones at a retry.
            struct Work {
                std::uint64_t id;
                std::shared_ptr<Stream> stream;
                std::deque<Line> incoming;
            };
            std::vector<Work> work;
            const bool takeUp = takeUp_;
            takeUp_ = false;
            for (auto& [id, stream] : streams_) {
                if (stream->stopped.load()) continue;
                if (!stream->due && !retry && !(takeUp && !stream->incoming.empty())) continue;
                work.push_back({id, stream, {}});
                work.back().incoming.swap(stream->incoming);
                stream->due = false;
            }
            // Files whose sync failed are written again at a retry.
            std::vector<FileWriterLedger::Rewrite> rewrites;
            if (retry) rewrites = ledger_.TakeRewrites();
            ledger_.RoundBegins();
            writerBusy_ = true;
            lock.unlock();

            if (retry) {
                std::lock_guard relock(mutex_);
                paused_.clear();
            }
            for (Work& item : work)
                GuardOffLoop(
                    [&] { WriteRound(item.id, *item.stream, std::move(item.incoming), retry); });
            for (const FileWriterLedger::Rewrite& rewrite : rewrites) {
                std::string why;
                bool ok = false;
                GuardOffLoop([&] {
                    ok = rewrite.file->Handle()->Rewrite(rewrite.from, rewrite.bytes, why);
                });
                std::lock_guard relock(mutex_);
                if (ok) ledger_.Rewritten(*rewrite.file);
            }

            lock.lock();
            writerBusy_ = false;
            keptLines_ = 0;
            for (auto it = streams_.begin(); it != streams_.end();) {
                keptLines_ += it->second->kept.size();
                it = it->second->closed && it->second->incoming.empty() ? streams_.erase(it)
                                                                        : std::next(it);
            }
            // Files nothing waits on are closed once a round passes them by.
            ledger_.RoundEnded();
            const bool failing = keptLines_ > 0 || !paused_.empty() || ledger_.AnyRewriteDue();
            if (failing && !retryAt_) retryAt_ = SteadyClock::now() + FileWriter::kRetryInterval;
            wakeSyncer_.notify_one();
            settled_.notify_all();
        }
    }

    // The open file its path names, opened (or made) when there is none or the path names
    // another file now.
    FileWriterLedger::FileRef FileFor(const fs::path& path, std::string& why) {
        FileWriterLedger::FileRef open;
        {
            std::lock_guard lock(mutex_);
            open = ledger_.Current(path);
        }
        if (open && open->Handle()->StillAtPath()) return open;
        if (open) {
            std::lock_guard lock(mutex_);
            ledger_.NoLongerCurrent(*open);
        }
        std::shared_ptr<LineFile> file = LineFile::Open(path, why);
        if (!file) return nullptr;
        const std::uint64_t end = file->End();
        std::lock_guard lock(mutex_);
        return ledger_.Opened(path, std::move(file), end);
    }

    // At a retry the kept lines, then the new ones: one write for each file, and where each of
    // its lines landed told as soon as it is written. Between retries the kept lines are left
    // where they are, and new lines for their files join them without an attempt: a disk that
    // stays full costs a hand-over its own lines only.
    void WriteRound(std::uint64_t id, Stream& stream, std::deque<Line> incoming, bool retry) {
        std::deque<Line> lines;
        if (retry) {
            lines = std::move(stream.kept);
            stream.kept.clear();
            stream.keptBytes = 0;
        }
        for (Line& line : incoming) lines.push_back(std::move(line));
        if (lines.empty()) return;

        FileWriter::Report end;
        end.roundEnd = true;
        std::vector<bool> onDisk(lines.size(), false);
        std::exception_ptr fault;
        try {
            // Files in the order of their first line; a round spans an hour or two.
            struct Group {
                const FileOfLines* file;
                std::vector<std::size_t> lines;
            };
            std::vector<Group> groups;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const FileOfLines* file = lines[i].file.get();
                auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
                    return g.file == file || g.file->path == file->path;
                });
                if (group == groups.end()) group = groups.insert(groups.end(), Group{file, {}});
                group->lines.push_back(i);
            }
            for (const Group& group : groups) {
                auto written = WriteGroup(stream, group.file, lines, group.lines, end.failure);
                if (!written) continue;
                for (std::size_t n = 0; n < written->lines; ++n) onDisk[written->group[n]] = true;
                TellWritten(id, *written, lines);
            }
        } catch (...) {
            fault = std::current_exception();
            if (end.failure.empty()) end.failure = DescribeException(fault);
            // Their files wait for the retry too, so that later lines never pass them.
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (!onDisk[i]) paused_.insert(lines[i].file->path);
        }
        // Handed on once the catch has let go of it, so the exception ends on the loop.
        if (fault) ReportOnLoop(std::move(fault));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (onDisk[i]) continue;
            stream.keptBytes += lines[i].text.size();
            stream.kept.push_back(std::move(lines[i]));
        }
        while (stream.kept.size() > stream.maxKept) {
            end.dropped.push_back(stream.kept.front().id);
            end.droppedBytes += stream.kept.front().text.size();
            stream.keptBytes -= stream.kept.front().text.size();
            stream.kept.pop_front();
        }
        end.kept = stream.kept.size();
        end.keptBytes = stream.keptBytes;
        std::lock_guard lock(mutex_);
        Post(id, std::move(end));
    }

    // What one file took of a round's lines.
    struct Written {
        FileWriterLedger::FileRef open;
        std::string bytes;
        LineFile::Appended appended;
        // The round's lines for the file, of which the first `lines` were written.
        std::vector<std::size_t> group;
        std::size_t lines = 0;
    };

    std::optional<Written> WriteGroup(const Stream& stream, const FileOfLines* target,
                                      const std::deque<Line>& lines,
                                      const std::vector<std::size_t>& group, std::string& failure) {
        const auto fail = [&](const std::string& why) {
            if (failure.empty()) failure = why;
            std::lock_guard lock(mutex_);
            paused_.insert(target->path);
        };
        // A file that failed waits for the paced retry: no attempt at every hand-over.
        {
            std::lock_guard lock(mutex_);
            if (paused_.count(target->path)) return std::nullopt;
        }
        std::string why;
        Written written;
        written.open = FileFor(target->path, why);
        if (!written.open) {
            fail(why);
            return std::nullopt;
        }
        for (const std::size_t i : group) written.bytes += lines[i].text;
        written.appended =
            written.open->Handle()->Append(written.bytes, target->newFileLines, &stream.stopped);
        if (!written.appended.why.empty()) fail(written.appended.why);
        std::lock_guard lock(mutex_);
        if (written.open->Handle()->Gone()) {
            ledger_.Forget(written.open);
            return std::nullopt;
        }
        ledger_.Touched(*written.open);
        std::size_t left = written.appended.lineBytes;
        for (const std::size_t i : group) {
            if (lines[i].text.size() > left) break;
            left -= lines[i].text.size();
            ++written.lines;
        }
        written.group = group;
        return written;
    }

    // What a file took, and the report that tells it, in one step: the syncer cannot confirm a
    // line before the loop has heard where it landed.
    void TellWritten(std::uint64_t id, const Written& file, const std::deque<Line>& lines) {
        std::vector<FileWriterLedger::LineWritten> written;
        written.reserve(file.lines);
        for (std::size_t n = 0; n < file.lines; ++n) {
            const Line& line = lines[file.group[n]];
            written.push_back({id, line.id, line.text.size()});
        }
        std::lock_guard lock(mutex_);
        const std::vector<std::uint64_t> begins = ledger_.Appended(
            *file.open, file.appended.offset, file.appended.prefix,
            std::string_view(file.bytes).substr(0, file.appended.lineBytes), written);
        if (written.empty()) return;
        FileWriter::Report report;
        report.files.push_back(file.open->Path());
        for (std::size_t n = 0; n < written.size(); ++n) {
            report.landed.push_back({written[n].id, 0, begins[n]});
            report.landedBytes += written[n].bytes;
        }
        Post(id, std::move(report));
        // Its sync need not wait for the round's other files.
        wakeSyncer_.notify_one();
    }

    void SyncerLoop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wakeSyncer_.wait(lock,
                             [&] { return stopping_ || !wholeFiles_.empty() || AnyToSync(); });
            // While lines keep coming, what is written meanwhile shares the next sync: a sync
            // each line would cost the disk, and wake the loop, for every line of a busy console.
            // Lines are in their files already; only their confirmation waits, and not for
            // whoever waits for the disk, nor for a whole file.
            wakeSyncer_.wait_until(lock, lastSyncStart_ + kSyncGather, [&] {
                return stopping_ || !wholeFiles_.empty() || diskWaiters_ > 0;
            });
            if (stopping_) return;
            lastSyncStart_ = SteadyClock::now();
            // One sync per file a round, of everything written to it so far.
            const std::vector<FileWriterLedger::Sync> syncs = ledger_.TakeSyncs();
            std::deque<WholeFileJob> wholeFiles;
            wholeFiles.swap(wholeFiles_);
            wholeFilesRunning_ = !wholeFiles.empty();
            syncerBusy_ = true;
            lock.unlock();

            for (const FileWriterLedger::Sync& sync : syncs) {
                std::string why;
                bool synced = false;
                if (!GuardOffLoop([&] { synced = sync.file->Handle()->Sync(why); }))
                    why = "the sync of " + sync.file->Path().string() + " failed";
                std::lock_guard relock(mutex_);
                Synced(*sync.file, sync.end, synced, why);
            }
            for (WholeFileJob& job : wholeFiles) {
                std::string why = "cannot write " + job.path.string();
                GuardOffLoop([&] {
                    if (platform::WriteWholeFile(job.path, job.bytes, &why)) why.clear();
                });
                if (job.done.empty()) continue;
                std::lock_guard relock(mutex_);
                ToLoop([done = std::move(job.done), why] {
                    for (const auto& tell : done) Guard([&] { tell(why); });
                });
            }

            lock.lock();
            syncerBusy_ = false;
            wholeFilesRunning_ = false;
            settled_.notify_all();
        }
    }

    // Under the lock: what a sync of the file up to `end` did, told to every stream with lines
    // in it. A failed one is written again at the next paced retry.
    void Synced(FileWriterLedger::File& file, std::uint64_t end, bool synced,
                const std::string& why) {
        for (auto& [stream, report] : ledger_.Synced(file, end, synced, why))
            Post(stream, std::move(report));
        if (synced) return;
        if (!retryAt_) retryAt_ = SteadyClock::now() + FileWriter::kRetryInterval;
        wakeWriter_.notify_one();
    }

    std::mutex mutex_;
    std::condition_variable wakeWriter_;
    std::condition_variable wakeSyncer_;
    std::condition_variable settled_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Stream>> streams_;
    // The open append files: what is written, confirmed, failed and kept of each.
    FileWriterLedger ledger_;
    std::deque<WholeFileJob> wholeFiles_;
    bool wholeFilesRunning_ = false;
    bool writerBusy_ = false;
    bool syncerBusy_ = false;
    bool retryNow_ = false;
    // A drain asks for the lines waiting for a retry to be taken up as kept ones.
    bool takeUp_ = false;
    // Drains waiting for lines to be confirmed on the disk.
    int diskWaiters_ = 0;
    // When the syncer last began a round.
    SteadyClock::time_point lastSyncStart_{};
    bool stopping_ = false;
    std::optional<SteadyClock::time_point> retryAt_;
    std::size_t keptLines_ = 0;
    std::uint64_t lastStream_ = 0;
    // Files whose last attempt failed, until the next retry.
    std::set<fs::path> paused_;
    // What waits for the loop, and whether a call to deliver it is on its way.
    std::deque<std::function<void()>> toLoop_;
    bool deliveryPosted_ = false;
    // The loop's own.
    std::unordered_map<std::uint64_t, FileWriter::ReportHandler> handlers_;
    bool started_ = false;
    std::thread writer_;
    std::thread syncer_;
};

}  // namespace

std::uint64_t FileWriter::OpenStream(ReportHandler onReport, std::size_t maxKept) {
    return Writer::Get().OpenStream(std::move(onReport), maxKept);
}

void FileWriter::CloseStream(std::uint64_t stream) { Writer::Get().CloseStream(stream); }

void FileWriter::Append(std::uint64_t stream, Batch batch) {
    Writer::Get().Append(stream, std::move(batch));
}

void FileWriter::Retry(std::uint64_t stream) { Writer::Get().Retry(stream); }

void FileWriter::WriteWholeFile(const fs::path& path, std::string bytes, WholeFileDone done) {
    Writer::Get().WriteWholeFile(path, std::move(bytes), std::move(done));
}

bool FileWriter::Drain(std::chrono::milliseconds bound, Until until) {
    const bool done = Writer::Get().Wait(bound, until);
    // The writer's own first: this may run inside a delivery of them.
    Writer::Get().Deliver();
    RunPostedCalls();
    return done;
}

bool FileWriter::WaitUntilWritten(std::chrono::milliseconds bound, Until until) {
    return Writer::Get().Wait(bound, until);
}

void FileWriter::StopWriting(std::uint64_t stream) { Writer::Get().StopWriting(stream); }

}  // namespace platform
