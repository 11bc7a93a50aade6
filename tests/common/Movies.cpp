/*
 * Encodes test movies with ffmpeg, keeps them for later runs, and reads their frame times and
 * packets back with ffprobe. MadeMovie is the centre: it names a movie by a hash of its recipe,
 * returns the kept file if there is one, and otherwise encodes under a temporary name and renames.
 * CopyOfMadeMovie gives a test a file of its own, and TestMovies and VariableRateMovie are fixed
 * recipes on top of these two. The ffprobe readers parse plain text lines, so the order of the
 * printed fields matters.
 */
#include "tests/common/Movies.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/Spawn.h"

namespace testsupport {
namespace {

// The build folder's movies; a temporary folder when the test runs outside CTest.
QString MovieFolder() {
    // Static, so the folder lasts until the program ends and movies made in it can be reused by
    // later calls.
    static QTemporaryDir fallback;
    const QString build = qEnvironmentVariable("ZEVRIN_BINARY_DIR");
    const QString folder = build.isEmpty() ? fallback.path() : build + "/test-movies";
    QDir().mkpath(folder);
    return folder;
}

// Runs ffmpeg to its end; what went wrong when it failed.
std::optional<std::string> RunFfmpeg(const QStringList& arguments) {
    // With -y ffmpeg never stops to ask about an existing file, and at this log level its output
    // holds only what explains a failure.
    std::vector<std::string> words{"ffmpeg", "-y", "-loglevel", "error"};
    for (const QString& argument : arguments) words.push_back(argument.toStdString());
    // However long a loaded machine takes to encode: CTest's timeout bounds it.
    SpawnOptions options;
    // One day, 86,400,000 ms, which still fits a 32-bit int.
    options.deadlineMs = 24 * 3600 * 1000;
    const SpawnResult run = RunToEnd(words, options);
    if (run.Ok()) return std::nullopt;
    return run.why + ": " + run.errors;
}

}  // namespace

QString MadeMovie(const QString& fileName, const QStringList& arguments) {
    // The arguments name the movie: a changed recipe makes a new file.
    const QString recipe =
        QCryptographicHash::hash(arguments.join('\n').toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    // The newline between arguments keeps "a b" apart from "a" and "b" in the hash. The hash
    // covers the arguments alone: a different ffmpeg with the same recipe is given the file
    // already kept.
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
    // On POSIX a rename replaces an existing file in one step, so when two programs make the same
    // movie at once, both succeed and the later file stays. Both names are in one folder, hence on
    // one file system, which a rename needs.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) !=
        0) {
        ADD_FAILURE() << "could not keep " << path.toStdString();
        QFile::remove(partial);
        return {};
    }
    return path;
}

QStringList FiveSecondRecipe(QStringList options) {
    // A keyframe every 30 frames at 30 frames a second is one each second, and -bf 0 turns off the
    // B-frames that would reorder the samples. The caller's options come after the input, so
    // ffmpeg applies them to the output.
    return QStringList{"-f",   "lavfi",   "-i", "testsrc=size=160x120:rate=30:duration=5",
                       "-c:v", "libx264", "-g", "30",
                       "-bf",  "0"} +
           options;
}

bool CopyOfMadeMovie(const QString& path, const QStringList& arguments) {
    const QString made = MadeMovie(QFileInfo(path).fileName(), arguments);
    if (made.isEmpty()) return false;
    // Not QFile::copy, which syncs the copy: beside a busy disk that is a second of a case that
    // is not about the disk.
    std::error_code error;
    // The overload with an error code does not throw, so a failed copy is reported below and the
    // test can go on.
    std::filesystem::copy_file(QFile::encodeName(made).constData(),
                               QFile::encodeName(path).constData(),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        ADD_FAILURE() << "could not copy " << made.toStdString() << " to " << path.toStdString()
                      << ": " << error.message();
        return false;
    }
    return true;
}

const Movies& TestMovies() {
    static QTemporaryDir folder;
    static Movies movies;
    static bool made = false;
    if (made) return movies;
    // Set before the movies are made: after a failure later callers get the same paths without
    // another attempt, and only the first calling test is marked as failed.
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

QString VariableRateMovie() {
    // Stripe k, 8 pixels wide, shows bit k of the frame number N: for frame 5, binary 101, stripes
    // 0 and 2 are white. The 240 source frames fit in eight bits. The select filter keeps the
    // first 120 and then each fourth, 30 more; vfr leaves the gaps between them unfilled. The
    // commas inside expressions are escaped because a bare one would end the filter.
    return MadeMovie("variable-rate.mp4",
                     {"-f", "lavfi", "-i",
                      "color=c=black:size=64x16:rate=60:duration=4,format=gray,"
                      "geq=lum='255*mod(floor(N/pow(2\\,floor(X/8)))\\,2)',"
                      "select='lt(t\\,2)+not(mod(n\\,4))',format=yuv420p",
                      "-fps_mode", "vfr", "-c:v", "libx264", "-g", "40", "-crf", "10"});
}

std::vector<double> FfprobeFrameTimes(const QString& path) {
    const SpawnResult probe =
        RunToEnd({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                  "frame=pts_time", "-of", "csv=p=0", path.toStdString()});
    EXPECT_TRUE(probe.why.empty()) << "ffprobe: " << probe.why;
    std::vector<double> times;
    std::istringstream lines(probe.output);
    for (std::string line; std::getline(lines, line);) {
        // stod reads the number at the start of the line and ignores what follows it, such as a
        // trailing comma.
        if (!line.empty()) times.push_back(std::stod(line));
    }
    std::sort(times.begin(), times.end());
    return times;
}

std::vector<MoviePacket> FfprobeVideoPackets(const QString& path) {
    const SpawnResult probe =
        RunToEnd({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                  "packet=pts_time,duration_time,pos,size", "-of", "csv=p=0", path.toStdString()});
    std::vector<MoviePacket> packets;
    std::istringstream lines(probe.output);
    for (std::string line; std::getline(lines, line);) {
        double pts = 0, duration = 0;
        long long size = 0, pos = 0;
        // ffprobe prints the fields in its own order, size before pos, whatever order the request
        // names. The line "0.5,0.04,512,48" is a packet of 512 bytes at offset 48. Lines without
        // four numbers, such as those with N/A, are passed over.
        if (std::sscanf(line.c_str(), "%lf,%lf,%lld,%lld", &pts, &duration, &size, &pos) != 4)
            continue;
        packets.push_back(
            {pts, duration, static_cast<std::size_t>(pos), static_cast<std::size_t>(size)});
    }
    EXPECT_FALSE(packets.empty()) << "ffprobe read no packet of " << path.toStdString() << ": "
                                  << probe.why;
    return packets;
}

double FfprobeFramesEnd(const QString& path, std::size_t bytes) {
    double end = 0;
    for (const MoviePacket& p : FfprobeVideoPackets(path)) {
        // A packet counts only when its last byte is inside: one at 1000 of 500 bytes needs 1500.
        // The maximum is taken because packets in file order need not be in the order they show.
        // With none inside, the end is 0.
        if (p.pos + p.size <= bytes) end = std::max(end, p.pts + p.duration);
    }
    return end;
}

}  // namespace testsupport
