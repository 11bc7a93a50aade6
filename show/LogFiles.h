#pragma once
// Where the hourly log files live and what they are called; shared by the writer and the
// reader.
#include <filesystem>
#include <string>

#include "platform/DateTime.h"

// "com.obrelworks.zevrin.log.yyyy-MM-dd-HH.txt", the hour taken in the moment's own zone.
std::string LogFileName(const platform::DateTime& moment);
// The file in the Preferences folder.
std::filesystem::path LogFilePath(const platform::DateTime& moment);
