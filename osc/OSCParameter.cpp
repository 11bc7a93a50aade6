/*
 * Encodes and decodes OSC arguments as big-endian bytes. The constructor picks a setter by type;
 * setters write the layout through SetFixed or the text and blob helpers, and getters decode the
 * payload again on every call, so no decoded copy can go stale. Type, payload and the presence
 * flag are separate state: a Boolean's value sits in its own member and a Custom tag in a small
 * array, and TypeTag turns type and those members into the tag. Retyping works on a copy of the
 * old bytes, because storing a payload may overwrite or free them.
 */
#include "osc/OSCParameter.h"

#include <bit>
#include <cmath>
#include <limits>

#include "platform/Errors.h"

namespace ObrelOSC {
namespace {

// The byte length of the UTF-8 character that starts text (1 for a stray byte), within text.
std::size_t FirstCharacterLength(std::string_view text) {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    // The lead byte alone proposes a length: F0 to F7 give 4, E0 to EF give 3, C0 to DF give 2.
    // ASCII, a lone continuation byte and F8 or above stay at 1. The result never exceeds 4, which
    // the four-byte tag array and the Character payload depend on.
    if (lead >= 0xF0 && lead < 0xF8) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = lead < 0xF0 ? 3 : 1;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    // A character cut off by the end of text counts as one stray byte, so callers can copy the
    // returned length without reading past the view.
    if (length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i) {
        // Continuation bytes must look like 10xxxxxx: C3 A9 gives 2, but C3 41 gives 1, so the 41
        // is not swallowed.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

std::string TextPayload(std::string_view text) { return Align32Bit(text, true); }

// Layout is a four-byte big-endian count, the bytes, then zero padding that the count leaves out.
// Five bytes give 00 00 00 05, the five bytes and three zeros, 12 in all. Padding the data alone
// is enough because the count is itself four bytes long.
std::string BlobPayload(std::string_view bytes) {
    std::string payload(4, '\0');
    const auto n = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) payload[i] = static_cast<char>(n >> (24 - 8 * i));
    payload.append(bytes);
    payload.append(static_cast<std::size_t>(Pad32Bit(static_cast<std::int64_t>(bytes.size()), 0)),
                   '\0');
    return payload;
}

// Keeps the leading bytes and cuts or zero-fills at the end, so a widened big-endian number moves
// into the high bytes instead of keeping its value.
std::string Resized(std::string_view bytes, std::size_t size) {
    std::string out(bytes.substr(0, size));
    out.resize(size, '\0');
    return out;
}

// Doubles that the target cannot hold: NaN gives 0, anything else saturates.
std::int32_t SaturatedInt32(double value) {
    if (std::isnan(value)) return 0;
    // The range tests must come before the cast, since converting a double that does not fit is
    // undefined in C++. In-range values truncate toward zero: -1.9 gives -1.
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// A double outside the single's range rounds to infinity, as IEEE arithmetic does.
float ToSingle(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    // NaN fails both comparisons and reaches the cast, which keeps it NaN.
    if (value > kMax) return std::numeric_limits<float>::infinity();
    if (value < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace

std::string Align32Bit(std::string_view data, bool terminate) {
    std::string out;
    // Four extra bytes cover the worst case, one terminator plus three of padding: "abcd" with
    // terminate grows from 4 to 8.
    out.reserve(data.size() + 4);
    out.append(data);
    if (terminate && (out.empty() || out.back() != '\0')) out.push_back('\0');
    // Padding is computed after the terminator was added, so the zero byte counts toward the
    // multiple of 4.
    out.append(static_cast<std::size_t>(Pad32Bit(static_cast<std::int64_t>(out.size()), 0)), '\0');
    return out;
}

std::int64_t Pad32Bit(std::int64_t length, std::int64_t extra) {
    const std::int64_t remainder = (length + extra) % 4;
    // The remainder takes the sign of the sum in C++, hence the two branches: 5 leaves 1 and needs
    // 3 to reach 8, while -5 leaves -1 and needs 1 to reach -4.
    return remainder == 0 ? 0 : (remainder > 0 ? 4 - remainder : -remainder);
}

platform::ByteBlock Conform(const platform::ByteBlock& block, std::size_t size) {
    if (block.Size() == size) return block;
    platform::ByteBlock out(size);
    const std::size_t keep = std::min(size, block.Size());
    // Only the kept bytes are written here; the zero tail of a grown block comes from how
    // ByteBlock constructs it.
    for (std::size_t i = 0; i < keep; ++i) out.Data()[i] = block.Data()[i];
    return out;
}

OSCParameter::OSCParameter(OSCParameterType type, const platform::Variant& value) {
    const bool absent = value.IsNull();
    switch (type) {
        case OSCParameterType::Int32:
            // Doubles take the saturating path, so 3e9 becomes 2147483647; other kinds use the
            // variant's own conversion.
            if (value.GetKind() == platform::Variant::Kind::Double) {
                SetInt32Value(SaturatedInt32(value.ToDouble()));
            } else {
                SetInt32Value(value.ToInt32());
            }
            break;
        case OSCParameterType::Float:
            SetFloatValue(ToSingle(value.ToDouble()));
            break;
        case OSCParameterType::String:
            SetStringValue(absent ? "" : value.ToString());
            break;
        case OSCParameterType::Symbol:
            SetSymbolValue(absent ? "" : value.ToString());
            break;
        case OSCParameterType::Blob:
            // A ByteBlock supplies raw content and SetBlobValue adds the count, so the block must
            // not already carry one. Other values are stored as their text.
            if (const auto* block = value.ObjectAs<platform::ByteBlock>()) {
                const auto bytes = block->Bytes();
                SetBlobValue(
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            } else {
                SetBlobValue(absent ? "" : value.ToString());
            }
            break;
        case OSCParameterType::Int64:
            SetInt64Value(value.ToInt64());
            break;
        case OSCParameterType::TimeTag:
            // Anything that is not an OSCTimeTag yields a default tag instead of an exception;
            // MIDI below does likewise, whereas Custom throws.
            if (const auto* tag = value.ObjectAs<OSCTimeTag>()) {
                SetTimeTagValue(*tag);
            } else {
                SetTimeTagValue(OSCTimeTag());
            }
            break;
        case OSCParameterType::Double:
            SetDoubleValue(value.ToDouble());
            break;
        case OSCParameterType::Character:
            SetCharacterValue(absent ? "" : value.ToString());
            break;
        case OSCParameterType::Color:
            SetColorValue(absent ? platform::Colour() : value.ToColour());
            break;
        case OSCParameterType::MIDI:
            if (const auto* midi = value.ObjectAs<OSCMIDI>()) {
                SetMIDIValue(*midi);
            } else {
                SetMIDIValue(OSCMIDI());
            }
            break;
        case OSCParameterType::Boolean:
            SetBooleanValue(!absent && value.ToBoolean());
            break;
        case OSCParameterType::Impulse:
            type_ = OSCParameterType::Impulse;
            break;
        case OSCParameterType::Custom:
            type_ = OSCParameterType::Custom;
            // The explicit length matters: built from the literal alone, the view would stop at
            // the zero byte and the tag would be empty instead of one zero byte.
            SetCustomTag(std::string_view("\0", 1));
            if (!absent) {
                const auto* block = value.ObjectAs<platform::ByteBlock>();
                if (!block) throw platform::TypeMismatchException("a Custom argument needs bytes");
                CustomValue(std::string_view("\0", 1), *block);
            }
            break;
        // Nil itself has no case of its own and also lands here.
        default:
            type_ = OSCParameterType::Nil;
            break;
    }
}

// An empty view still marks the payload as present, which differs from ClearPayload. The bytes
// must not point into this argument's own payload, because Assign resizes the storage before
// copying.
void OSCParameter::SetPayload(std::string_view bytes) {
    payload_.Assign(bytes);
    hasPayload_ = true;
}

// Resizing to zero also drops a heap buffer or a borrowed view, so nothing of the old payload is
// held on to.
void OSCParameter::ClearPayload() {
    payload_.Resize(0);
    hasPayload_ = false;
}

// Stores one whole UTF-8 character, not one byte; the length is kept beside it because the tag may
// itself be a zero byte.
void OSCParameter::SetCustomTag(std::string_view tag) {
    const std::size_t length = FirstCharacterLength(tag);
    std::memcpy(internalCustomType_, tag.data(), length);
    customTagLength_ = static_cast<std::uint8_t>(length);
}

// Clearing first makes empty data end as an absent payload rather than a present one of zero
// length. The padding hides the original length: 5 bytes are stored as 8.
void OSCParameter::CustomValue(std::string_view tag, std::span<const std::uint8_t> data) {
    SetCustomTag(tag);
    ClearPayload();
    if (data.empty()) return;
    SetPayload(Align32Bit(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                          false));
}

bool OSCParameter::IsNumeric() const {
    switch (type_) {
        case OSCParameterType::Int32:
        case OSCParameterType::Float:
        case OSCParameterType::Int64:
        case OSCParameterType::Double:
            return true;
        default:
            return false;
    }
}

// Handles the same four types as IsNumeric, and the two lists must stay in step. An Int64 beyond
// 2^53 may be rounded: 9007199254740993 comes back as 9007199254740992.
double OSCParameter::NumberValue() const {
    switch (type_) {
        case OSCParameterType::Int32:
            return Int32Value();
        case OSCParameterType::Float:
            return FloatValue();
        case OSCParameterType::Int64:
            return static_cast<double>(Int64Value());
        case OSCParameterType::Double:
            return DoubleValue();
        default:
            return 0;
    }
}

std::optional<platform::ByteBlock> OSCParameter::RawData() const {
    if (!hasPayload_) return std::nullopt;
    return platform::ByteBlock::FromString(payload_.View());
}

// Stores the block as it stands, neither padded nor checked against the type, which stays
// unchanged. The caller must supply bytes already in the type's layout.
void OSCParameter::SetRawData(const std::optional<platform::ByteBlock>& block) {
    if (!block) {
        ClearPayload();
        return;
    }
    SetPayload(block->ToString());
}

// Gathers width bytes, most significant first: 00 00 01 02 reads as 258. A payload shorter than
// width gives 0 and a false ok, never a partial number, so reading an Int64 from a four-byte
// payload yields 0. Most callers ignore ok and simply return that zero.
std::uint64_t OSCParameter::ReadFixed(int width, bool& ok) const {
    const std::string_view bytes = payload_.View();
    ok = hasPayload_ && bytes.size() >= static_cast<std::size_t>(width);
    if (!ok) return 0;
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

std::string OSCParameter::BlobValue() const {
    bool ok = false;
    const auto count = static_cast<std::int32_t>(ReadFixed(4, ok));
    // The count is taken as signed, so one with its top bit set is negative and gives an empty
    // result. Past this test at least four bytes exist, which keeps the substr below within range.
    if (!ok || count <= 0) return {};
    // A count beyond the payload gives what is there.
    return std::string(payload_.View().substr(4, static_cast<std::size_t>(count)));
}

void OSCParameter::SetBlobValue(std::string_view bytes) {
    type_ = OSCParameterType::Blob;
    SetPayload(BlobPayload(bytes));
}

// The value travels in the type tag, T or F, so any earlier payload has to go.
void OSCParameter::SetBooleanValue(bool value) {
    type_ = OSCParameterType::Boolean;
    internalBoolean_ = value;
    ClearPayload();
}

void OSCParameter::SetCharacterValue(std::string_view text) {
    type_ = OSCParameterType::Character;
    // A four-byte character fills the payload with no room for a zero byte after it.
    std::string payload(text.substr(0, FirstCharacterLength(text)));
    // Zero-fills the rest of the four bytes: "A" becomes 41 00 00 00, and empty text becomes four
    // zeros.
    payload.resize(4, '\0');
    SetPayload(payload);
}

platform::Colour OSCParameter::ColorValue() const {
    bool ok = false;
    const auto value = static_cast<std::uint32_t>(ReadFixed(4, ok));
    // Wire order red, green, blue, alpha; the colour keeps alpha as its transparency byte.
    return platform::Colour::FromRGB(
        static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value));
}

// Packs in the order ColorValue unpacks: red 255, green 128, blue 0 and transparency 64 are stored
// as FF 80 00 40. The two must change together.
void OSCParameter::SetColorValue(platform::Colour value) {
    SetFixed(OSCParameterType::Color,
             (std::uint64_t{value.Red()} << 24) | (std::uint64_t{value.Green()} << 16) |
                 (std::uint64_t{value.Blue()} << 8) | value.Transparency(),
             4);
}

double OSCParameter::DoubleValue() const {
    bool ok = false;
    return std::bit_cast<double>(ReadFixed(8, ok));
}

void OSCParameter::SetDoubleValue(double value) {
    SetFixed(OSCParameterType::Double, std::bit_cast<std::uint64_t>(value), 8);
}

float OSCParameter::FloatValue() const {
    bool ok = false;
    // Reinterprets the bits rather than converting the number: 3F 80 00 00 reads as 1.0, and a
    // payload that is too short reads as 0.0.
    return std::bit_cast<float>(static_cast<std::uint32_t>(ReadFixed(4, ok)));
}

void OSCParameter::SetFloatValue(float value) {
    SetFixed(OSCParameterType::Float, std::bit_cast<std::uint32_t>(value), 4);
}

std::int32_t OSCParameter::Int32Value() const {
    bool ok = false;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadFixed(4, ok)));
}

std::int64_t OSCParameter::Int64Value() const {
    bool ok = false;
    return static_cast<std::int64_t>(ReadFixed(8, ok));
}

// Shares the Int32 type and tag, so signedness is not recorded: 4294967295 is stored as FF FF FF
// FF and Int32Value reads it as -1.
void OSCParameter::SetuInt32Value(std::uint32_t value) {
    SetFixed(OSCParameterType::Int32, value, 4);
}

void OSCParameter::SetuInt64Value(std::uint64_t value) {
    SetFixed(OSCParameterType::Int64, value, 8);
}

// A missing payload is reported as no value here, unlike the number getters, which give zero.
std::optional<OSCMIDI> OSCParameter::MIDIValue() const {
    if (!hasPayload_) return std::nullopt;
    const std::string_view bytes = payload_.View();
    return OSCMIDI(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void OSCParameter::SetMIDIValue(const std::optional<OSCMIDI>& value) {
    if (!value) return;
    SetFixed(OSCParameterType::MIDI,
             (std::uint64_t{value->PortID} << 24) | (std::uint64_t{value->Status} << 16) |
                 (std::uint64_t{value->Data1} << 8) | value->Data2,
             4);
}

std::string OSCParameter::StringValue() const {
    if (!hasPayload_) return {};
    const std::string_view bytes = payload_.View();
    // Without a zero byte find gives npos and the whole payload is returned; a four-byte character
    // depends on this. Text holding an inner zero byte is cut there.
    return std::string(bytes.substr(0, bytes.find('\0')));
}

// Gives the same bytes as Align32Bit with terminate, but writes straight into the payload without
// a temporary string. "abc" takes 4 bytes, "abcd" takes 8 and empty text takes 4. The text must
// not view this argument's own payload, since Resize may free it before the copy.
void OSCParameter::SetTextPayload(std::string_view text) {
    const bool terminate = text.empty() || text.back() != '\0';
    const std::size_t length = text.size() + (terminate ? 1 : 0);
    const std::size_t padded = (length + 3) & ~std::size_t{3};
    char* out = payload_.Resize(padded);
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    std::memset(out + text.size(), 0, padded - text.size());
    hasPayload_ = true;
}

void OSCParameter::SetStringValue(std::string_view text) {
    type_ = OSCParameterType::String;
    SetTextPayload(text);
}

void OSCParameter::SetSymbolValue(std::string_view text) {
    type_ = OSCParameterType::Symbol;
    SetTextPayload(text);
}

OSCTimeTag OSCParameter::TimeTagValue() const {
    if (!hasPayload_) throw platform::NilObjectException("the argument has no time tag payload");
    const std::string_view bytes = payload_.View();
    return OSCTimeTag(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void OSCParameter::SetTimeTagValue(const std::optional<OSCTimeTag>& value) {
    type_ = OSCParameterType::TimeTag;
    // The throw comes after the type has changed, while the earlier payload is still in place.
    if (!value) throw platform::NilObjectException("no time tag given");
    char bytes[8];
    value->WriteBundleValue(reinterpret_cast<std::uint8_t*>(bytes));
    SetPayload(std::string_view(bytes, 8));
}

std::string OSCParameter::TypeTag() const {
    switch (type_) {
        case OSCParameterType::Int32:
            return "i";
        case OSCParameterType::Float:
            return "f";
        case OSCParameterType::String:
            return "s";
        case OSCParameterType::Blob:
            return "b";
        case OSCParameterType::Int64:
            return "h";
        case OSCParameterType::TimeTag:
            return "t";
        case OSCParameterType::Double:
            return "d";
        case OSCParameterType::Symbol:
            return "S";
        case OSCParameterType::Character:
            return "c";
        case OSCParameterType::Color:
            return "r";
        case OSCParameterType::MIDI:
            return "m";
        case OSCParameterType::Boolean:
            return internalBoolean_ ? "T" : "F";
        case OSCParameterType::Nil:
            return "N";
        case OSCParameterType::Impulse:
            return "I";
        case OSCParameterType::Custom:
            // Passing the length keeps a tag that is a zero byte, and gives an empty string when
            // no tag character was stored.
            return std::string(internalCustomType_, customTagLength_);
    }
    return "N";
}

void OSCParameter::SetTypeTag(std::string_view text) {
    // A missing payload starts as four zero bytes, so a Nil retyped to "s" becomes an empty string
    // and one retyped to "i" becomes 0.
    if (!hasPayload_) SetPayload(std::string_view("\0\0\0\0", 4));
    // Needs to be a real copy: SetPayload below writes into the storage that the view points at.
    const std::string old(payload_.View());
    const char tag = text.empty() ? '\0' : text[0];
    // Bytes keep their position, so the number changes when the width does: Int32 7 retyped to "h"
    // is 00 00 00 07 00 00 00 00, which reads as 30064771072.
    auto resize = [&](OSCParameterType type, std::size_t size) {
        type_ = type;
        SetPayload(Resized(old, size));
    };
    switch (text.empty() ? 0 : tag) {
        case 'i':
            resize(OSCParameterType::Int32, 4);
            break;
        case 'f':
            resize(OSCParameterType::Float, 4);
            break;
        case 'h':
            resize(OSCParameterType::Int64, 8);
            break;
        case 't':
            resize(OSCParameterType::TimeTag, 8);
            break;
        case 'd':
            resize(OSCParameterType::Double, 8);
            break;
        case 'r':
            resize(OSCParameterType::Color, 4);
            break;
        case 'm':
            resize(OSCParameterType::MIDI, 4);
            break;
        case 's':
            type_ = OSCParameterType::String;
            // Adds a terminator only if the last byte is not zero: the four bytes of Int32 1 grow
            // to 8, while those of Int32 0 stay at 4.
            SetPayload(TextPayload(old));
            break;
        case 'S':
            type_ = OSCParameterType::Symbol;
            SetPayload(TextPayload(old));
            break;
        case 'b':
            // The old type is tested before it is overwritten. A Blob keeps its payload, since
            // wrapping it again would put a second count in front of the first.
            if (type_ != OSCParameterType::Blob) SetPayload(BlobPayload(old));
            type_ = OSCParameterType::Blob;
            break;
        case 'c':
            type_ = OSCParameterType::Character;
            // Only the first byte survives, even if the old payload began with a longer UTF-8
            // character.
            SetPayload(TextPayload(old.substr(0, 1)));
            break;
        case 'T':
            type_ = OSCParameterType::Boolean;
            internalBoolean_ = true;
            ClearPayload();
            break;
        case 'F':
            type_ = OSCParameterType::Boolean;
            internalBoolean_ = false;
            ClearPayload();
            break;
        case 'N':
            type_ = OSCParameterType::Nil;
            ClearPayload();
            break;
        case 'I':
            type_ = OSCParameterType::Impulse;
            ClearPayload();
            break;
        default:
            // Unlisted tags and empty text end here; empty text leaves a Custom argument without a
            // tag character. The old bytes are kept and only padded, with no terminator added.
            type_ = OSCParameterType::Custom;
            SetCustomTag(text);
            SetPayload(Align32Bit(old, false));
            break;
    }
}

}  // namespace ObrelOSC
