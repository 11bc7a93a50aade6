#pragma once
// Small helpers shared by the test programs.
#include <QProcess>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// "00 01 ff": lower-case hex bytes separated by blanks.
std::string ToHex(std::span<const std::uint8_t> bytes);
std::string ToHex(std::string_view bytes);
// Parses hex bytes, blanks ignored.
std::string FromHex(std::string_view hex);

// Runs the event loop until the condition holds or the time is up; true when it holds. A wait
// that runs out fails the running case (through WaitRanOut, where the call was made), and from
// then on every wait of that case returns at once with what its condition says: a fault costs
// one deadline, however many waits follow it.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30000,
             std::source_location where = std::source_location::current());
// For a wait whose end is a fact that must come (a peer's line or its exit, a movie's length):
// a machine that is also building and writing takes seconds where an idle one takes
// milliseconds, and meets this with room.
inline constexpr int kSlowFactMs = 120000;
// For a wait on what the program does by itself within a second or two of a step (a sign shown,
// a row redrawn, a peer's word passed on): seconds of room for a busy machine, and a case that
// fails there costs those seconds, not two minutes of its entry's time.
inline constexpr int kPromptFactMs = 20000;
// The same, and its failure says how long the case waited for `awaited` and, when given, what
// `state` tells then (the peer's or the player's state).
bool WaitFor(const std::function<bool()>& condition, int timeoutMs, const std::string& awaited,
             const std::function<std::string()>& state = {},
             std::source_location where = std::source_location::current());
// For a wait the case means to run out at times (a retry's, or a look whether more is on its
// way): running out is no failure. After a failed wait it too returns at once.
bool LookFor(const std::function<bool()>& condition, int timeoutMs);
// How the test main hears of a wait that ran out (without it, the failure is written to
// standard error), and begins each case with no failed wait.
inline std::function<void(const std::string& what, const std::source_location& where)> WaitRanOut;
void BeginCase();
// Runs the event loop until what was queued before the call has run: a call deferred now, and
// one deferred from that after a turn of the loop with its socket and timer notifications. The
// sentinel for a check that nothing more arrives.
bool RunQueuedWork(int timeoutMs = 30000);

// The names of this process's threads as the system lists them (/proc/self/task/*/comm).
std::vector<std::string> ThreadNames();

// Starts one of the tests' Python peers, a script given by its path below the source folder,
// with standard error passed through and standard output gathered in `output`.
void StartPythonPeer(QProcess& process, const QString& script, std::string& output,
                     const QStringList& arguments = {});
// Starts a peer that names its port on its first line ("PORT <n>") and waits for that line,
// up to kSlowFactMs, or until the peer's exit.
// The port, or 0 when the peer ended first; then how it ended and what it wrote on its standard
// error are written to ours. The line stays in `output`.
int StartPortPeer(QProcess& process, const QString& script, std::string& output,
                  const QStringList& arguments = {});
// Waits up to kSlowFactMs until `output` holds a whole line or the process has ended, and takes
// that line off `output`; nothing when the process ended first or the time ran out.
std::optional<std::string> TakeLine(QProcess& process, std::string& output);
// How a peer ended, for a failure message: its exit status or why it never ran.
std::string HowItEnded(const QProcess& process);

// Counts the paint passes of the widgets it is installed on.
class PaintCounter : public QObject {
public:
    PaintCounter() = default;
    explicit PaintCounter(QWidget* widget);
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Sets TZ for the scope of the object and restores it after.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();

private:
    std::string previous_;
    bool hadPrevious_ = false;
};

// A fresh empty folder under the temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A small tmpfs of the given size ("256k") over a folder for the life of the object; mounting
// needs root, so cases mount through ZEVRIN_MOUNT_TMPFS (tests/common/Mounts.h).
class ScopedTmpfs {
public:
    ScopedTmpfs(const std::filesystem::path& folder, const char* size);
    ~ScopedTmpfs();
    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string why_;
};

// Fills the file system of path's folder with the file at path, then gives back freeBytes.
void FillDiskLeaving(const std::filesystem::path& path, std::size_t freeBytes);

// Sets the file's last write an hour back: a recordings list takes a file written moments ago
// for one still being written.
void WrittenAnHourAgo(const std::filesystem::path& file);

}  // namespace testsupport
