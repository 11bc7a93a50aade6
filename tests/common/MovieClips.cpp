#include "tests/common/MovieClips.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <fstream>
#include <map>

#include "tests/common/Movies.h"
#include "tests/common/TestSupport.h"

namespace testsupport {
namespace {

// A copy of the made clip: tests may move or trash it.
void Ffmpeg(const QStringList& options, const std::filesystem::path& path) {
    const QString made = MadeMovie(
        QString::fromStdString(path.filename().string()),
        QStringList{"-f", "lavfi", "-i", "testsrc=duration=10:size=160x120:rate=30"} + options);
    ASSERT_FALSE(made.isEmpty());
    std::filesystem::copy_file(made.toStdString(), path,
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

const std::filesystem::path& ClipFile(Clip clip) {
    static TempFolder folder;
    static std::map<Clip, std::filesystem::path> made;
    if (auto found = made.find(clip); found != made.end()) return found->second;
    std::filesystem::path path;
    switch (clip) {
        case Clip::TenSecondMp4:
            path = folder.Path() / "testsrc.mp4";
            Ffmpeg({"-c:v", "libx264", "-g", "30", "-pix_fmt", "yuv420p"}, path);
            break;
        case Clip::MjpegMov:
            path = folder.Path() / "testsrc.mov";
            Ffmpeg({"-c:v", "mjpeg", "-q:v", "5", "-pix_fmt", "yuvj420p"}, path);
            break;
        case Clip::TruncatedMp4: {
            // ffmpeg writes the index at the end: keep the head and half the media data.
            const auto& whole = ClipFile(Clip::TenSecondMp4);
            path = folder.Path() / "recording.mp4";
            std::ifstream in(whole, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size() / 2);
            break;
        }
        case Clip::TextNamedMp4:
            path = folder.Path() / "notes.mp4";
            std::ofstream(path) << "not a movie\n";
            break;
    }
    return made[clip] = path;
}

}  // namespace testsupport
