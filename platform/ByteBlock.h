/*
 * Keeps its bytes in one vector, whose length is both the block's size and the limit that the
 * private Check enforces. A block is built from a size, a byte list, a vector, a span or text,
 * then read and written at offsets the caller supplies, as it holds no position of its own.
 * Setting a value does not make the block grow; Append and Resize do that.
 */
#pragma once
// A sized block of bytes with big-endian number access. Every read and write checks its range
// and throws OutOfBoundsException rather than touch memory outside the block.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ByteBlock {
public:
    ByteBlock() = default;
    // ByteBlock(4) is four zero bytes, while ByteBlock{4} picks the list constructor below and is
    // one byte holding 4.
    explicit ByteBlock(std::size_t size) : bytes_(size, 0) {}
    ByteBlock(std::initializer_list<std::uint8_t> bytes) : bytes_(bytes) {}
    // Pass the vector with std::move to hand over its storage without a copy.
    explicit ByteBlock(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    explicit ByteBlock(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
    static ByteBlock FromString(std::string_view bytes);

    std::size_t Size() const { return bytes_.size(); }
    bool Empty() const { return bytes_.empty(); }
    // Keeps the leading bytes; growth adds zeros and shrinking drops the tail.
    void Resize(std::size_t size) { bytes_.resize(size, 0); }

    // Data() and Bytes() point into the vector, so an Append or Resize that reallocates leaves
    // them dangling.
    const std::uint8_t* Data() const { return bytes_.data(); }
    std::uint8_t* Data() { return bytes_.data(); }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    std::string ToString() const { return std::string(bytes_.begin(), bytes_.end()); }

    std::uint8_t Byte(std::size_t offset) const;
    void SetByte(std::size_t offset, std::uint8_t value);

    // Big-endian reads and writes.
    std::uint8_t UInt8(std::size_t offset) const { return Byte(offset); }
    std::int8_t Int8(std::size_t offset) const { return static_cast<std::int8_t>(Byte(offset)); }
    std::uint16_t UInt16(std::size_t offset) const;
    std::int16_t Int16(std::size_t offset) const;
    std::uint32_t UInt32(std::size_t offset) const;
    std::int32_t Int32(std::size_t offset) const;
    std::uint64_t UInt64(std::size_t offset) const;
    std::int64_t Int64(std::size_t offset) const;
    float Float(std::size_t offset) const;
    double Double(std::size_t offset) const;

    void SetUInt8(std::size_t offset, std::uint8_t value) { SetByte(offset, value); }
    void SetUInt16(std::size_t offset, std::uint16_t value);
    void SetInt16(std::size_t offset, std::int16_t value);
    void SetUInt32(std::size_t offset, std::uint32_t value);
    void SetInt32(std::size_t offset, std::int32_t value);
    void SetUInt64(std::size_t offset, std::uint64_t value);
    void SetInt64(std::size_t offset, std::int64_t value);
    void SetFloat(std::size_t offset, float value);
    void SetDouble(std::size_t offset, double value);

    // Raw bytes as text, without re-encoding.
    std::string StringValue(std::size_t offset, std::size_t length) const;
    void SetStringValue(std::size_t offset, std::string_view bytes);

    // The result owns a copy, so later changes to either block do not reach the other.
    ByteBlock Mid(std::size_t offset, std::size_t length) const;
    void Append(std::span<const std::uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    void Append(std::string_view bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

    friend bool operator==(const ByteBlock&, const ByteBlock&) = default;

private:
    // Throws unless the range lies within Size(). Call it before indexing bytes_, whose operator[]
    // does no check of its own.
    void Check(std::size_t offset, std::size_t width) const;
    std::uint64_t ReadBig(std::size_t offset, std::size_t width) const;
    void WriteBig(std::size_t offset, std::size_t width, std::uint64_t value);

    std::vector<std::uint8_t> bytes_;
};

}  // namespace platform
