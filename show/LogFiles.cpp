/*
 * Turns a moment into the path of its log file.
 */
#include "show/LogFiles.h"

#include "platform/Paths.h"

// No minutes in the pattern: 14:05 and 14:55 share one name.
std::string LogFileName(const platform::DateTime& moment) {
    return "com.obrelworks.zevrin.log." + moment.Format("yyyy-MM-dd-HH") + ".txt";
}

std::filesystem::path LogFilePath(const platform::DateTime& moment) {
    return platform::PreferencesFolder() / LogFileName(moment);
}
