#pragma once
// A movie file to be loaded into a movie view: a value that names the file.
#include <QString>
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

}  // namespace platform
