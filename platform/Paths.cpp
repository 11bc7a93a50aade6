#include "platform/Paths.h"

#include <QStandardPaths>
#include <cstdlib>
#include <system_error>

namespace platform {

std::filesystem::path PreferencesFolder() {
    // Read the variable directly too, so tests that change it after start-up are followed.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::filesystem::path(folder.toStdString());
}

bool EnsurePreferencesFolder() {
    std::error_code error;
    auto folder = PreferencesFolder();
    if (std::filesystem::is_directory(folder, error)) return true;
    std::filesystem::create_directories(folder, error);
    return !error && std::filesystem::is_directory(folder, error);
}

}  // namespace platform
