#include "tests/common/Movies.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {
namespace {

// The build folder's movies; a temporary folder when the test runs outside CTest.
QString MovieFolder() {
    static QTemporaryDir fallback;
    const QString build = qEnvironmentVariable("ZEVRIN_BINARY_DIR");
    const QString folder = build.isEmpty() ? fallback.path() : build + "/test-movies";
    QDir().mkpath(folder);
    return folder;
}

// Runs ffmpeg to its end; what went wrong when it failed. Started with posix_spawn, not
// QProcess: Qt 6.4 starts its children with a vfork whose child runs ThreadSanitizer's hooks in
// this process's memory, after which TSan no longer sees the main thread's locks and reports
// locked accesses as races.
std::optional<std::string> RunFfmpeg(const QStringList& arguments) {
    std::vector<std::string> words{"ffmpeg", "-y", "-loglevel", "error"};
    for (const QString& argument : arguments) words.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    QTemporaryFile errors;
    if (!errors.open()) return "no file for its errors";
    const QByteArray errorsPath = QFile::encodeName(errors.fileName());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorsPath.constData(), O_WRONLY | O_TRUNC, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::string("not started: ") + std::strerror(spawned);
    // However long a loaded machine takes to encode: CTest's timeout bounds it.
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return std::string("not waited for: ") + std::strerror(errno);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    return "ended with status " + std::to_string(status) + ": " + errors.readAll().toStdString();
}

}  // namespace

QString MadeMovie(const QString& fileName, const QStringList& arguments) {
    // The arguments name the movie: a changed recipe makes a new file.
    const QString recipe =
        QCryptographicHash::hash(arguments.join('\n').toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    const QString path = MovieFolder() + "/" + recipe + "-" + fileName;
    if (QFile::exists(path)) return path;
    // Made under a name of its own and renamed into place, so a program running beside this one
    // never sees half a movie; the extension stays for ffmpeg to choose the container.
    const QString partial = MovieFolder() + "/partial-" +
                            QString::number(QCoreApplication::applicationPid()) + "-" + recipe +
                            "-" + fileName;
    const std::optional<std::string> failure = RunFfmpeg(arguments + QStringList{partial});
    if (failure) {
        ADD_FAILURE() << "ffmpeg could not make " << fileName.toStdString() << ": " << *failure;
        QFile::remove(partial);
        return {};
    }
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) !=
        0) {
        ADD_FAILURE() << "could not keep " << path.toStdString();
        QFile::remove(partial);
        return {};
    }
    return path;
}

bool CopyOfMadeMovie(const QString& path, const QStringList& arguments) {
    const QString made = MadeMovie(QFileInfo(path).fileName(), arguments);
    if (made.isEmpty()) return false;
    QFile::remove(path);
    if (!QFile::copy(made, path)) {
        ADD_FAILURE() << "could not copy " << made.toStdString() << " to " << path.toStdString();
        return false;
    }
    return true;
}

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
    EXPECT_TRUE(
        CopyOfMadeMovie(movies.mp4, source + QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p",
                                                         "-c:a", "aac", "-shortest"}));
    EXPECT_TRUE(CopyOfMadeMovie(
        movies.mjpeg, QStringList{"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=30",
                                  "-c:v", "mjpeg", "-g", "1"}));
    QFile text(movies.text);
    EXPECT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("This is not a movie.\n");
    return movies;
}

}  // namespace testsupport
