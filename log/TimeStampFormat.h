#pragma once
// The log rows' default time-stamp pattern; the application's TimeStampFormat starts from it.
inline constexpr const char* kDefaultTimeStampFormat = "eee M/d HH:mm:ss.S";
