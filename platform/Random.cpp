/*
 * Fills a buffer from the replacement source when one is set, otherwise from the system generator.
 */
#include "platform/Random.h"

#include <QRandomGenerator>

namespace platform {
namespace {

Random::Source& CurrentSource() {
    static Random::Source source;
    return source;
}

}  // namespace

void Random::Bytes(std::span<std::uint8_t> out) {
    if (CurrentSource()) {
        CurrentSource()(out);
        return;
    }
    std::size_t i = 0;
    auto* system = QRandomGenerator::system();
    while (i < out.size()) {
        quint32 word = system->generate();
        // Each word gives up to four bytes, lowest first; a 6-byte buffer takes two words and
        // drops the last two bytes of the second.
        for (int b = 0; b < 4 && i < out.size(); ++b, ++i)
            out[i] = static_cast<std::uint8_t>(word >> (8 * b));
    }
}

void Random::SetSource(Source source) { CurrentSource() = std::move(source); }

}  // namespace platform
