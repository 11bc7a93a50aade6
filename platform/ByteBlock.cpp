/*
 * Turns numbers and text into bytes at given offsets of a block and back, most significant byte
 * first. The number accessors of two bytes and more meet in ReadBig and WriteBig, adding just a
 * width and a cast or bit copy. Check runs before the bytes are touched, so a call that throws
 * leaves the block as it was.
 */
#include "platform/ByteBlock.h"

#include <bit>
#include <string>

#include "platform/Errors.h"

namespace platform {

ByteBlock ByteBlock::FromString(std::string_view bytes) {
    ByteBlock block;
    block.Append(bytes);
    return block;
}

void ByteBlock::Check(std::size_t offset, std::size_t width) const {
    // The second test subtracts because offset + width could wrap round for huge values; the first
    // keeps that subtraction from going below zero. In a block of 10, offset 8 with width 4 throws
    // (4 > 2), while offset 10 with width 0 passes.
    if (offset > bytes_.size() || width > bytes_.size() - offset) {
        throw OutOfBoundsException("byte block access at " + std::to_string(offset) + "+" +
                                   std::to_string(width) + " of " + std::to_string(bytes_.size()));
    }
}

std::uint64_t ByteBlock::ReadBig(std::size_t offset, std::size_t width) const {
    Check(offset, width);
    std::uint64_t value = 0;
    // Bytes 01 02 give 1, then (1 << 8) | 2 = 258. A width above 8 would shift the leading bytes
    // out.
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes_[offset + i];
    return value;
}

void ByteBlock::WriteBig(std::size_t offset, std::size_t width, std::uint64_t value) {
    Check(offset, width);
    // Fills from the last byte back, lowest eight bits first; testing i-- > 0 ends the loop before
    // the unsigned index can wrap.
    for (std::size_t i = width; i-- > 0;) {
        bytes_[offset + i] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

std::uint8_t ByteBlock::Byte(std::size_t offset) const {
    Check(offset, 1);
    return bytes_[offset];
}

void ByteBlock::SetByte(std::size_t offset, std::uint8_t value) {
    Check(offset, 1);
    bytes_[offset] = value;
}

std::uint16_t ByteBlock::UInt16(std::size_t o) const {
    return static_cast<std::uint16_t>(ReadBig(o, 2));
}
// Bytes FF FE read as 65534 and become -2 in two's complement.
std::int16_t ByteBlock::Int16(std::size_t o) const { return static_cast<std::int16_t>(UInt16(o)); }
std::uint32_t ByteBlock::UInt32(std::size_t o) const {
    return static_cast<std::uint32_t>(ReadBig(o, 4));
}
std::int32_t ByteBlock::Int32(std::size_t o) const { return static_cast<std::int32_t>(UInt32(o)); }
std::uint64_t ByteBlock::UInt64(std::size_t o) const { return ReadBig(o, 8); }
std::int64_t ByteBlock::Int64(std::size_t o) const { return static_cast<std::int64_t>(UInt64(o)); }
// Reinterprets the bits with no numeric conversion: 3F 80 00 00 gives 1.0.
float ByteBlock::Float(std::size_t o) const { return std::bit_cast<float>(UInt32(o)); }
double ByteBlock::Double(std::size_t o) const { return std::bit_cast<double>(UInt64(o)); }

void ByteBlock::SetUInt16(std::size_t o, std::uint16_t v) { WriteBig(o, 2, v); }
void ByteBlock::SetInt16(std::size_t o, std::int16_t v) {
    WriteBig(o, 2, static_cast<std::uint16_t>(v));
}
void ByteBlock::SetUInt32(std::size_t o, std::uint32_t v) { WriteBig(o, 4, v); }
void ByteBlock::SetInt32(std::size_t o, std::int32_t v) {
    WriteBig(o, 4, static_cast<std::uint32_t>(v));
}
void ByteBlock::SetUInt64(std::size_t o, std::uint64_t v) { WriteBig(o, 8, v); }
void ByteBlock::SetInt64(std::size_t o, std::int64_t v) {
    WriteBig(o, 8, static_cast<std::uint64_t>(v));
}
void ByteBlock::SetFloat(std::size_t o, float v) {
    WriteBig(o, 4, std::bit_cast<std::uint32_t>(v));
}
void ByteBlock::SetDouble(std::size_t o, double v) {
    WriteBig(o, 8, std::bit_cast<std::uint64_t>(v));
}

std::string ByteBlock::StringValue(std::size_t offset, std::size_t length) const {
    Check(offset, length);
    return std::string(bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

void ByteBlock::SetStringValue(std::size_t offset, std::string_view bytes) {
    // Checks the whole range first, so text that does not fit writes nothing rather than its first
    // part.
    Check(offset, bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes_[offset + i] = static_cast<std::uint8_t>(bytes[i]);
}

ByteBlock ByteBlock::Mid(std::size_t offset, std::size_t length) const {
    Check(offset, length);
    return ByteBlock(std::span<const std::uint8_t>(bytes_.data() + offset, length));
}

}  // namespace platform
