#pragma once
// A recordings list's rows as a user sees them, and a file's bytes, for the tests of the panes.
#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ListBox.h"

namespace testsupport {

// The row whose tag is the file's path; -1 when none is.
inline int RowOfFile(const platform::ListBox& list, const std::filesystem::path& file) {
    for (int row = 0; row < list.RowCount(); ++row)
        if (list.RowTagAt(row).ToString() == file.string()) return row;
    return -1;
}

// The file's row draws its text in red, as for a recording still being written; false when the
// file has no row.
inline bool RowDrawnRed(platform::ListBox& list, const std::filesystem::path& file) {
    const int row = RowOfFile(list, file);
    if (row < 0) return false;
    const QImage image = list.viewport()->grab(list.visualItemRect(list.item(row))).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60) return true;
        }
    return false;
}

inline std::string FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace testsupport
