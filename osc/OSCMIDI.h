#pragma once
// The four-byte MIDI message carried by an OSC MIDI argument.
#include <cstdint>
#include <optional>
#include <span>

#include "platform/ByteBlock.h"

namespace ObrelOSC {

class OSCMIDI {
public:
    OSCMIDI() = default;
    explicit OSCMIDI(std::span<const std::uint8_t> block) { SetRawData(block); }
    explicit OSCMIDI(const platform::ByteBlock& block) { SetRawData(block.Bytes()); }
    OSCMIDI(std::uint8_t portID, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
        : PortID(portID), Status(status), Data1(data1), Data2(data2) {}

    std::uint8_t PortID = 0;
    std::uint8_t Status = 0;
    std::uint8_t Data1 = 0;
    std::uint8_t Data2 = 0;

    // PortID, Status, Data1, Data2 in bytes 0 to 3.
    platform::ByteBlock RawData() const {
        return platform::ByteBlock{PortID, Status, Data1, Data2};
    }
    // Four or more bytes set the fields from the first four; fewer give all zeros.
    void SetRawData(std::span<const std::uint8_t> block) {
        if (block.size() < 4) {
            PortID = Status = Data1 = Data2 = 0;
            return;
        }
        PortID = block[0];
        Status = block[1];
        Data1 = block[2];
        Data2 = block[3];
    }

    friend bool operator==(const OSCMIDI&, const OSCMIDI&) = default;
};

}  // namespace ObrelOSC
