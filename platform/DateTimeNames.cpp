#include "platform/DateTimeNames.h"

namespace platform {

DateTime::Names DateTimeNames(const QLocale& locale) {
    DateTime::Names names;
    for (int i = 0; i < 7; ++i) {
        // DateTime counts from Sunday, Qt from Monday (1) to Sunday (7).
        const int qtDay = i == 0 ? 7 : i;
        names.shortWeekdays[i] = locale.dayName(qtDay, QLocale::ShortFormat).toStdString();
        names.longWeekdays[i] = locale.dayName(qtDay, QLocale::LongFormat).toStdString();
    }
    names.am = locale.amText().toStdString();
    names.pm = locale.pmText().toStdString();
    return names;
}

}  // namespace platform
