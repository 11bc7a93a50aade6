#include "tests/common/Movies.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace testsupport {
namespace {

bool Run(const QStringList& arguments) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-y", "-loglevel", "error"} + arguments);
    if (!ffmpeg.waitForFinished(120000)) return false;
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << ffmpeg.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

}  // namespace

const Movies& TestMovies() {
    static QTemporaryDir folder;
    static Movies movies;
    static bool made = false;
    if (made) return movies;
    made = true;
    movies.mp4 = folder.filePath("testsrc.mp4");
    movies.mjpeg = folder.filePath("testsrc.mov");
    movies.text = folder.filePath("notes.mov");
    const QStringList source{"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=30",
                             "-f", "lavfi", "-i", "sine=frequency=440:duration=3"};
    EXPECT_TRUE(Run(source + QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                         "-shortest", movies.mp4}));
    EXPECT_TRUE(Run(QStringList{"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=30",
                                "-c:v", "mjpeg", "-g", "1", movies.mjpeg}));
    QFile text(movies.text);
    EXPECT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("This is not a movie.\n");
    return movies;
}

}  // namespace testsupport
