#pragma once
// One OSC argument: a type and its payload, kept exactly in OSC 1.0 wire form. Typed setters
// write a value in their type's layout and set the type; typed getters read the payload from
// byte 0 in their own layout whatever the type, and never read past its end. Assigning a type
// tag retypes the argument and reshapes (never converts) its payload.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "osc/OSCMIDI.h"
#include "osc/OSCTimeTag.h"
#include "platform/ByteBlock.h"
#include "platform/Colour.h"
#include "platform/Variant.h"

namespace ObrelOSC {

enum class OSCParameterType : int {
    Int32 = 1,
    Float = 2,
    String = 3,
    Blob = 4,
    Int64 = 5,
    TimeTag = 6,
    Double = 7,
    Symbol = 8,
    Character = 9,
    Color = 10,
    MIDI = 11,
    Boolean = 12,
    Nil = 13,
    Impulse = 14,
    Custom = 15,
};

// Appends one zero byte when terminate is set and data does not already end in one, then zero
// bytes up to a multiple of 4.
std::string Align32Bit(std::string_view data, bool terminate);
// The zero bytes (0 to 3) that bring length + extra up to a multiple of 4; for a negative sum,
// up to the multiple of 4 at or above it.
std::int64_t Pad32Bit(std::int64_t length, std::int64_t extra);
// The block cut or zero-filled at the end to size bytes.
platform::ByteBlock Conform(const platform::ByteBlock& block, std::size_t size);

class OSCParameter {
public:
    // A Nil argument without payload.
    OSCParameter() = default;
    // The payload built from value in the type's layout; an absent value gives the type's
    // zero payload. Double values that an integer cannot hold become 0 (NaN) or the nearest
    // end of its range; integers narrowed to Int32 keep their low 32 bits. A type outside the
    // enumeration makes a Nil argument. Custom needs a ByteBlock object (or nothing) and
    // throws TypeMismatchException for anything else.
    OSCParameter(OSCParameterType type, const platform::Variant& value);

    // Custom: tag becomes the first character of tag (empty for an empty tag); the payload
    // becomes a copy of data padded to a multiple of 4, or absent when data is empty. The type
    // does not change.
    void CustomValue(std::string_view tag, std::span<const std::uint8_t> data);
    void CustomValue(std::string_view tag, const platform::ByteBlock& data) {
        CustomValue(tag, data.Bytes());
    }

    // True for Int32, Float, Int64 and Double.
    bool IsNumeric() const;
    // The value of a numeric argument as a double; 0 for every other type.
    double NumberValue() const;
    OSCParameterType Type() const { return type_; }

    // The payload; absent for Boolean, Nil, Impulse and a Custom argument without bytes.
    std::optional<platform::ByteBlock> RawData() const;
    void SetRawData(const std::optional<platform::ByteBlock>& block);
    bool HasRawData() const { return hasPayload_; }
    // The payload's bytes without a copy; empty when there is none.
    std::string_view RawDataBytes() const {
        return hasPayload_ ? payload_.View() : std::string_view();
    }

    std::string BlobValue() const;
    void SetBlobValue(std::string_view bytes);
    bool BooleanValue() const { return internalBoolean_; }
    void SetBooleanValue(bool value);
    std::string CharacterValue() const { return StringValue(); }
    void SetCharacterValue(std::string_view text);
    platform::Colour ColorValue() const;
    void SetColorValue(platform::Colour value);
    double DoubleValue() const;
    void SetDoubleValue(double value);
    float FloatValue() const;
    void SetFloatValue(float value);
    std::int32_t Int32Value() const;
    void SetInt32Value(std::int32_t value) {
        SetFixed(OSCParameterType::Int32, static_cast<std::uint32_t>(value), 4);
    }
    std::int64_t Int64Value() const;
    void SetInt64Value(std::int64_t value) {
        SetFixed(OSCParameterType::Int64, static_cast<std::uint64_t>(value), 8);
    }
    std::optional<OSCMIDI> MIDIValue() const;
    // With no value nothing changes.
    void SetMIDIValue(const std::optional<OSCMIDI>& value);
    std::string StringValue() const;
    void SetStringValue(std::string_view text);
    std::string SymbolValue() const { return StringValue(); }
    void SetSymbolValue(std::string_view text);
    // Throws NilObjectException when there is no payload.
    OSCTimeTag TimeTagValue() const;
    // With no value the type becomes TimeTag, then NilObjectException is thrown.
    void SetTimeTagValue(const std::optional<OSCTimeTag>& value);
    std::string TypeTag() const;
    // Retypes by the first character of text.
    void SetTypeTag(std::string_view text);
    std::uint32_t uInt32Value() const { return static_cast<std::uint32_t>(Int32Value()); }
    void SetuInt32Value(std::uint32_t value);
    std::uint64_t uInt64Value() const { return static_cast<std::uint64_t>(Int64Value()); }
    void SetuInt64Value(std::uint64_t value);

private:
    // The packet reader makes arguments that borrow their payload from the packet.
    friend class ArgumentReader;

    // The payload's bytes: up to kInlineBytes inside the argument, longer ones on the heap, so
    // that short payloads allocate nothing. An argument the packet reader makes may instead
    // borrow its bytes from the packet, which outlives the dispatch that shows the argument
    // (always as const); any copy of it owns its bytes.
    class Bytes {
    public:
        static constexpr std::size_t kInlineBytes = 16;
        Bytes() noexcept {}
        Bytes(const Bytes& other) { Assign(other.View()); }
        Bytes(Bytes&& other) noexcept { Take(other); }
        Bytes& operator=(const Bytes& other) {
            if (this != &other) Assign(other.View());
            return *this;
        }
        Bytes& operator=(Bytes&& other) noexcept {
            if (this != &other) Take(other);
            return *this;
        }
        std::string_view View() const {
            if (borrowed_) return {borrowed_, size_};
            return {heap_ ? heap_.get() : inline_, size_};
        }
        // Room for size bytes of its own; their contents are unspecified.
        char* Resize(std::size_t size) {
            borrowed_ = nullptr;
            if (size <= kInlineBytes) {
                heap_.reset();
                capacity_ = 0;
                size_ = static_cast<std::uint32_t>(size);
                return inline_;
            }
            if (!heap_ || capacity_ < size) {
                heap_ = std::make_unique_for_overwrite<char[]>(size);
                capacity_ = static_cast<std::uint32_t>(size);
            }
            size_ = static_cast<std::uint32_t>(size);
            return heap_.get();
        }
        void Assign(std::string_view bytes) {
            char* out = Resize(bytes.size());
            if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
        }
        void Borrow(std::string_view bytes) {
            heap_.reset();
            capacity_ = 0;
            BorrowFresh(bytes);
        }
        // Borrow for a payload that never had bytes of its own: nothing to give back.
        void BorrowFresh(std::string_view bytes) {
            borrowed_ = bytes.data();
            size_ = static_cast<std::uint32_t>(bytes.size());
        }

    private:
        void Take(Bytes& other) noexcept {
            size_ = other.size_;
            capacity_ = other.capacity_;
            borrowed_ = other.borrowed_;
            heap_ = std::move(other.heap_);
            if (!heap_ && !borrowed_) std::memcpy(inline_, other.inline_, size_);
            other.size_ = 0;
            other.capacity_ = 0;
            other.borrowed_ = nullptr;
        }
        std::uint32_t size_ = 0;
        std::uint32_t capacity_ = 0;
        const char* borrowed_ = nullptr;
        char inline_[kInlineBytes];
        std::unique_ptr<char[]> heap_;
    };

    void SetPayload(std::string_view bytes);
    void SetTextPayload(std::string_view text);
    void ClearPayload();
    void SetFixed(OSCParameterType type, std::uint64_t value, int width) {
        type_ = type;
        char* out = payload_.Resize(static_cast<std::size_t>(width));
        for (int i = 0; i < width; ++i) out[i] = static_cast<char>(value >> (8 * (width - 1 - i)));
        hasPayload_ = true;
    }
    std::uint64_t ReadFixed(int width, bool& ok) const;
    void SetCustomTag(std::string_view tag);

    OSCParameterType type_ = OSCParameterType::Nil;
    bool internalBoolean_ = false;
    bool hasPayload_ = false;
    // The tag of a Custom argument: one UTF-8 character, or none.
    std::uint8_t customTagLength_ = 0;
    char internalCustomType_[4] = {};
    Bytes payload_;
};

}  // namespace ObrelOSC
