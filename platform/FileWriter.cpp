#include "platform/FileWriter.h"

#include <QCoreApplication>
#include <QObject>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/Files.h"
#include "platform/Guard.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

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
    // Under the lock: handed over and not yet taken up.
    std::deque<Line> incoming;
    bool retry = false;
    bool closed = false;
    // The writer's own: lines a full disk did not take, oldest first.
    std::deque<Line> kept;
};

struct WholeFileJob {
    fs::path path;
    std::string bytes;
    std::vector<FileWriter::WholeFileDone> done;
};

class Writer {
public:
    static Writer& Get() {
        static Writer writer;
        return writer;
    }

    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            // The loop is gone by now: what is left to tell is not posted.
            receiver_ = nullptr;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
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
            for (auto& line : batch.lines) {
                if (line.file >= files.size()) continue;
                found->second->incoming.push_back(
                    Line{line.id, files[line.file], std::move(line.text)});
            }
            ++pending_;
        }
        wake_.notify_one();
    }

    void Retry(std::uint64_t id) {
        {
            std::lock_guard lock(mutex_);
            const auto found = streams_.find(id);
            if (found == streams_.end()) return;
            found->second->retry = true;
            ++pending_;
        }
        wake_.notify_one();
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
                ++pending_;
            } else {
                queued->bytes = std::move(bytes);
            }
            if (done) queued->done.push_back(std::move(done));
        }
        wake_.notify_one();
    }

    bool Drain(std::chrono::milliseconds bound) {
        bool idle;
        {
            std::unique_lock lock(mutex_);
            idle = idle_.wait_for(lock, bound, [&] { return pending_ == 0 && !inRound_; });
        }
        DeliverFinished();
        return idle;
    }

    void DeliverFinished() {
        std::deque<std::function<void()>> finished;
        {
            std::lock_guard lock(mutex_);
            finished.swap(finished_);
            deliveryPosted_ = false;
        }
        for (auto& tell : finished) Guard(tell);
    }

    // On the loop: the handler of a stream that is still open.
    void Tell(std::uint64_t id, const FileWriter::Report& report) {
        const auto found = handlers_.find(id);
        if (found != handlers_.end() && found->second) found->second(report);
    }

private:
    void EnsureStarted() {
        if (thread_.joinable()) return;
        // Made on the loop's thread, so that what the writer posts to it runs there; it lives as
        // long as the program.
        receiver_ = new QObject();
        thread_ = std::thread([this] { Run(); });
    }

    // Hands a finished report or result to the loop, in order.
    void Finished(std::function<void()> tell) {
        QObject* receiver = nullptr;
        {
            std::lock_guard lock(mutex_);
            finished_.push_back(std::move(tell));
            if (!deliveryPosted_) receiver = receiver_;
            deliveryPosted_ = true;
        }
        if (receiver)
            QMetaObject::invokeMethod(
                receiver, [] { Writer::Get().DeliverFinished(); }, Qt::QueuedConnection);
    }

    void Run() {
        for (;;) {
            std::vector<std::pair<std::uint64_t, std::shared_ptr<Stream>>> streams;
            std::map<std::uint64_t, std::deque<Line>> taken;
            std::deque<WholeFileJob> wholeFiles;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || pending_ > 0; });
                if (pending_ == 0 && stopping_) return;
                inRound_ = true;
                pending_ = 0;
                for (auto it = streams_.begin(); it != streams_.end();) {
                    Stream& stream = *it->second;
                    if (!stream.incoming.empty() || stream.retry) {
                        taken[it->first].swap(stream.incoming);
                        stream.retry = false;
                        streams.emplace_back(it->first, it->second);
                    }
                    if (stream.closed && stream.incoming.empty() && !taken.count(it->first))
                        it = streams_.erase(it);
                    else
                        ++it;
                }
                wholeFiles.swap(wholeFiles_);
            }
            for (auto& [id, stream] : streams) WriteRound(id, *stream, std::move(taken[id]));
            for (WholeFileJob& job : wholeFiles) {
                std::string why;
                if (platform::WriteWholeFile(job.path, job.bytes, &why))
                    why.clear();
                else if (why.empty())
                    why = "cannot write " + job.path.string();
                if (!job.done.empty())
                    Finished([done = std::move(job.done), why] {
                        for (const auto& tell : done) Guard([&] { tell(why); });
                    });
            }
            {
                std::lock_guard lock(mutex_);
                inRound_ = false;
                for (auto it = streams_.begin(); it != streams_.end();)
                    it = it->second->closed && it->second->incoming.empty() ? streams_.erase(it)
                                                                            : std::next(it);
            }
            idle_.notify_all();
        }
    }

    // The kept lines, then the new ones: one write and one sync for each file.
    void WriteRound(std::uint64_t id, Stream& stream, std::deque<Line> incoming) {
        FileWriter::Report report;
        report.taken = incoming.size();
        for (const Line& line : incoming) report.takenBytes += line.text.size();
        std::deque<Line> lines = std::move(stream.kept);
        stream.kept.clear();
        for (Line& line : incoming) lines.push_back(std::move(line));
        if (lines.empty()) return;

        // Files in the order of their first line; a round spans an hour or two.
        struct Group {
            const FileOfLines* file;
            std::string bytes;
            std::vector<std::size_t> lines;
        };
        std::vector<Group> groups;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const FileOfLines* file = lines[i].file.get();
            auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
                return g.file == file || g.file->path == file->path;
            });
            if (group == groups.end()) group = groups.insert(groups.end(), Group{file, {}, {}});
            group->bytes += lines[i].text;
            group->lines.push_back(i);
        }
        std::vector<bool> onDisk(lines.size(), false);
        std::vector<std::pair<std::uint32_t, std::uint64_t>> places(lines.size());
        for (const Group& group : groups) {
            const AppendOutcome outcome =
                AppendLinesAsFit(group.file->path, group.bytes, group.file->newFileLines);
            if (!outcome.why.empty() && report.failure.empty()) report.failure = outcome.why;
            if (outcome.linesOnDisk == 0) continue;
            const auto file = static_cast<std::uint32_t>(report.files.size());
            report.files.push_back(group.file->path);
            std::uint64_t offset = outcome.offset;
            for (std::size_t n = 0; n < outcome.linesOnDisk && n < group.lines.size(); ++n) {
                const std::size_t i = group.lines[n];
                onDisk[i] = true;
                places[i] = {file, offset};
                offset += lines[i].text.size();
            }
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (onDisk[i])
                report.landed.push_back({lines[i].id, places[i].first, places[i].second});
            else
                stream.kept.push_back(std::move(lines[i]));
        }
        while (stream.kept.size() > stream.maxKept) {
            report.dropped.push_back(stream.kept.front().id);
            stream.kept.pop_front();
        }
        report.kept = stream.kept.size();
        Finished([id, report = std::move(report)] { Writer::Get().Tell(id, report); });
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Stream>> streams_;
    std::deque<WholeFileJob> wholeFiles_;
    std::deque<std::function<void()>> finished_;
    // Hand-overs since the writer last looked.
    std::size_t pending_ = 0;
    bool inRound_ = false;
    bool deliveryPosted_ = false;
    bool stopping_ = false;
    std::uint64_t lastStream_ = 0;
    // The loop's own.
    std::unordered_map<std::uint64_t, FileWriter::ReportHandler> handlers_;
    QObject* receiver_ = nullptr;
    std::thread thread_;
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

bool FileWriter::Drain(std::chrono::milliseconds bound) { return Writer::Get().Drain(bound); }

void FileWriter::DeliverFinished() { Writer::Get().DeliverFinished(); }

}  // namespace platform
