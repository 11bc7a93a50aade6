#pragma once
// The weekday names and AM/PM markers of a Qt locale, for DateTime::Format.
#include <QLocale>

#include "platform/DateTime.h"

namespace platform {

DateTime::Names DateTimeNames(const QLocale& locale);

}  // namespace platform
