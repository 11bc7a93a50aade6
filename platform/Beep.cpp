/*
 * Beeps through Qt unless a replacement function has been stored, which is then called in its
 * place.
 */
#include "platform/Beep.h"

#include <QApplication>

namespace platform {
namespace {

std::function<void()>& Source() {
    static std::function<void()> source;
    return source;
}

}  // namespace

void Beep() {
    if (Source()) {
        Source()();
    } else {
        QApplication::beep();
    }
}

void SetBeepSource(std::function<void()> beep) { Source() = std::move(beep); }

}  // namespace platform
