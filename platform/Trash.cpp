#include "platform/Trash.h"

#include <QFile>
#include <QStandardPaths>
#include <system_error>

namespace platform {
namespace {

TrashFake& Fake() {
    static TrashFake fake;
    return fake;
}

// Qt moves the file into "files" under the working folder, and calls that success, when it
// cannot make the user's Trash itself (a data folder not there yet): make it first.
bool MakeUserTrash(std::string& reason) {
    const std::filesystem::path data =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    if (data.empty()) {
        reason = "No folder for the Trash";
        return false;
    }
    for (const char* part : {"files", "info"}) {
        const std::filesystem::path folder = data / "Trash" / part;
        std::error_code error;
        if (std::filesystem::is_directory(folder, error)) continue;
        std::filesystem::create_directories(folder, error);
        if (!error) {
            std::filesystem::permissions(data / "Trash", std::filesystem::perms::owner_all, error);
            continue;
        }
        reason = error.message();
        return false;
    }
    return true;
}

}  // namespace

bool MoveToTrash(const std::filesystem::path& file, std::string& reason) {
    reason.clear();
    if (Fake()) return Fake()(file, reason);
    if (!MakeUserTrash(reason)) return false;
    QFile moved(QString::fromStdString(file.string()));
    if (moved.moveToTrash()) return true;
    reason = moved.errorString().toStdString();
    return false;
}

void SetTrashFake(TrashFake fake) { Fake() = std::move(fake); }

}  // namespace platform
