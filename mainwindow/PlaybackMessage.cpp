/*
 * Splits a playback address into side, command and value field, then turns the value into a usable
 * number. ReadPlaybackMessage fills the struct, Is and Value interpret it, and PlaybackVolume
 * narrows a number to a volume.
 */
#include "mainwindow/PlaybackMessage.h"

#include <cmath>

#include "console/ConsoleAddress.h"
#include "platform/Text.h"

bool PlaybackMessage::Is(const char* command) const {
    return platform::EqualsIgnoringAsciiCase(Command, command);
}

std::optional<double> PlaybackMessage::Value(
    const std::vector<ObrelOSC::OSCParameter>& parameters) const {
    const std::optional<double> value =
        parameters.empty() ? LeadingNumber(ValueField) : parameters.front().NumberValue();
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

PlaybackMessage ReadPlaybackMessage(const std::string& address) {
    const ConsoleAddress fields(address);
    PlaybackMessage message;
    // Without a side word the command sits in field 4; a side word moves it and the value along by
    // one, so /zevrin/playback/left/volume/50 gives "volume" and "50".
    std::size_t command = 4;
    if (fields.FieldIs(4, "Left")) {
        message.Side = PlaybackMessage::Sides::Left;
        command = 5;
    } else if (fields.FieldIs(4, "Right")) {
        message.Side = PlaybackMessage::Sides::Right;
        command = 5;
    }
    message.Command = std::string(fields.Field(command));
    message.ValueField = std::string(fields.Field(command + 1));
    return message;
}

std::optional<int> PlaybackVolume(double value) {
    // Truncation comes before the range check, so 100.9 gives 100 and -0.5 gives 0, while 101 and
    // -1 give nothing.
    const std::optional<std::int32_t> whole = TruncatedInt32(value);
    if (!whole || *whole < 0 || *whole > 100) return std::nullopt;
    return *whole;
}
