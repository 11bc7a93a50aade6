#pragma once
// A movie file to be loaded into a movie view: a value that names the file.
#include <QString>
#include <filesystem>
#include <optional>
#include <utility>

namespace platform {

class Movie {
public:
    Movie() = default;
    explicit Movie(QString path) : path_(std::move(path)) {}

    const QString& Path() const { return path_; }
    bool IsEmpty() const { return path_.isEmpty(); }

    friend bool operator==(const Movie&, const Movie&) = default;

private:
    QString path_;
};

// The file as a movie, answered at once from its first bytes: none for a missing path, a
// folder, an empty or unreadable file, or one that does not begin with a QuickTime or ISO
// media box. A file that passes may still be refused by the movie view once it loads.
std::optional<Movie> OpenMovie(const std::filesystem::path& file);

}  // namespace platform
