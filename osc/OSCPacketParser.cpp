#include "osc/OSCPacketParser.h"

#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Errors.h"
#include "platform/Text.h"

namespace ObrelOSC {
namespace {

using Bytes = std::span<const std::uint8_t>;
constexpr std::size_t kNoZero = static_cast<std::size_t>(-1);

std::uint32_t ReadUInt32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// Sixteen bytes at a time where the packet has them, then eight, then one: OSC texts are
// short, so this beats both a byte loop and a call. Inlined at every use, so that each has
// branches of its own for the processor to predict: addresses, type tags and texts end apart.
[[gnu::always_inline]] inline std::size_t FindZero(Bytes data, std::size_t from) {
    std::size_t i = from;
#if defined(__SSE2__)
    while (i + 16 <= data.size()) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data.data() + i));
        const auto zeros =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
        if (zeros != 0) return i + static_cast<std::size_t>(std::countr_zero(zeros));
        i += 16;
    }
#endif
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    while (i + 8 <= data.size()) {
        std::uint64_t word;
        std::memcpy(&word, data.data() + i, 8);
        const std::uint64_t zeros = (word - kOnes) & ~word & kHighs;
        if (zeros != 0) {
            // The lowest flagged byte is the first zero; flags above it may be false.
            if constexpr (std::endian::native == std::endian::little)
                return i + static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
            break;
        }
        i += 8;
    }
    for (; i < data.size(); ++i) {
        if (data[i] == 0) return i;
    }
    return kNoZero;
}

// The address and argument array of a message being dispatched. They are kept per nesting
// level and reused, so a steady stream of messages allocates neither; a handler that parses
// another packet meanwhile gets the next level's. Past the last level, fresh ones are used.
class MessageScratch {
public:
    MessageScratch() : stack_(Levels()) {
        const int depth = stack_.depth++;
        if (depth < kLevels) {
            level_ = &stack_.levels[depth];
        } else {
            own_ = std::make_unique<Level>();
            level_ = own_.get();
        }
    }
    ~MessageScratch() {
        Level& level = *level_;
        level.parameters.clear();
        // An unusually large message leaves its storage behind; give it back.
        if (level.parameters.capacity() > kKeptArguments)
            std::vector<OSCParameter>().swap(level.parameters);
        if (level.address.capacity() > kKeptAddressBytes) std::string().swap(level.address);
        --stack_.depth;
    }
    MessageScratch(const MessageScratch&) = delete;
    MessageScratch& operator=(const MessageScratch&) = delete;

    std::string& Address() { return level_->address; }
    std::vector<OSCParameter>& Parameters() { return level_->parameters; }

private:
    static constexpr int kLevels = 4;
    // Far above what a console message holds; below it the storage is kept for reuse.
    static constexpr std::size_t kKeptArguments = 1024;
    static constexpr std::size_t kKeptAddressBytes = 4096;
    struct Level {
        std::string address;
        std::vector<OSCParameter> parameters;
    };
    struct Stack {
        Level levels[kLevels];
        int depth = 0;
    };
    static Stack& Levels() {
        thread_local Stack stack;
        return stack;
    }

    Stack& stack_;
    Level* level_;
    std::unique_ptr<Level> own_;
};

// Offsets past a padded text of length L that starts at p: L, its zero byte and the pad.
std::size_t PaddedEnd(std::size_t start, std::size_t length) {
    return start + ((length + 4) & ~std::size_t{3});
}

std::string_view Text(Bytes data, std::size_t from, std::size_t length) {
    return std::string_view(reinterpret_cast<const char*>(data.data()) + from, length);
}

// A bundle's time tag, built only when a check or a nested bundle's check needs it: building
// a date-time asks the time zone, which costs more than reading the rest of most bundles.
class LazyTimeTag {
public:
    explicit LazyTimeTag(Bytes bytes) : bytes_(bytes) {}
    const OSCTimeTag& Get() {
        if (!tag_) tag_.emplace(bytes_);
        return *tag_;
    }

private:
    Bytes bytes_;
    std::optional<OSCTimeTag> tag_;
};

void ProcessBundleAt(OSCSocket& socket, LazyTimeTag* parentTimeTag, Bytes data,
                     const std::string& remoteAddress, std::int64_t port, int depth) {
    if (!data.empty() && data[0] == '/') {
        if (!ProcessMethod(&socket, data, remoteAddress, port))
            socket.RaiseBrokenBundleEvent(data, remoteAddress, port);
        return;
    }
    // A bundle shorter than its marker, time tag and one element size is broken, and so is
    // one nested too deep to be anything but an attack on the stack.
    if (!StartsWithBundleMarker(data) || data.size() < 20 || depth > kMaxBundleDepth) {
        socket.RaiseBrokenBundleEvent(data, remoteAddress, port);
        return;
    }
    if (parentTimeTag && socket.ShouldDiscardLateBundles()) {
        const OSCTimeTag& parent = parentTimeTag->Get();
        const double secondsLate = OSCTimeTag().TotalOSCSeconds() - parent.TotalOSCSeconds();
        if (secondsLate > socket.GetLateBundleTolerance() &&
            !socket.RaiseBundleArrivedLateEvent(data, parent, secondsLate, remoteAddress, port))
            return;
    }
    LazyTimeTag timeTag(data.subspan(8, 8));
    if (parentTimeTag && socket.ShouldEnforceBundleTimeTagOrder()) {
        const OSCTimeTag& parent = parentTimeTag->Get();
        const OSCTimeTag& own = timeTag.Get();
        if (own.TotalOSCSeconds() < parent.TotalOSCSeconds() &&
            !socket.RaiseBundleOutOfOrderEvent(data, own, parent, remoteAddress, port))
            return;
    }
    std::size_t position = 16;
    while (position < data.size()) {
        const std::size_t left = data.size() - position;
        // The size must be there, at least 1, and its bytes inside the bundle.
        const auto size =
            left >= 4 ? static_cast<std::int32_t>(ReadUInt32(data.data() + position)) : 0;
        if (size <= 0 || static_cast<std::size_t>(size) > left - 4) {
            socket.RaiseBrokenBundleEvent(data, remoteAddress, port);
            return;
        }
        ProcessBundleAt(socket, &timeTag,
                        data.subspan(position + 4, static_cast<std::size_t>(size)), remoteAddress,
                        port, depth + 1);
        position += 4 + static_cast<std::size_t>(size);
    }
}

}  // namespace

// Decodes the arguments of one message into an array; false when an argument's bytes do not
// lie inside the packet.
class ArgumentReader {
public:
    ArgumentReader(OSCSocket& socket, Bytes data, const std::string& address,
                   const std::string& remoteAddress, std::int64_t port)
        : socket_(socket),
          data_(data),
          address_(address),
          remoteAddress_(remoteAddress),
          port_(port) {}

    // The arguments whose type tags lie from tagsBegin to tagsEnd, their bytes from p on. The
    // tags consoles send nearly always ('i', 'f', 's') are read here, the rest through Read.
    bool ReadAll(std::size_t tagsBegin, std::size_t tagsEnd, std::size_t p,
                 std::vector<OSCParameter>& out) {
        for (std::size_t t = tagsBegin; t < tagsEnd; ++t) {
            const auto tag = static_cast<char>(data_[t]);
            if (tag == 'i' || tag == 'f') {
                if (!Has(p, 4)) return false;
                Borrow(Next(out), tag == 'i' ? OSCParameterType::Int32 : OSCParameterType::Float, p,
                       4);
                p += 4;
            } else if (tag == 's') {
                // Written out here, not through ReadText: the compiler keeps this loop whole.
                const std::size_t zero = FindZero(data_, p);
                const std::size_t end = zero == kNoZero ? p : PaddedEnd(p, zero - p);
                if (zero != kNoZero && PadIsZero(zero, end)) {
                    Borrow(Next(out), OSCParameterType::String, p, end - p);
                    p = end;
                } else if (!ReadText(p, out, OSCParameterType::String)) {
                    return false;
                }
            } else if (!Read(tag, p, out)) {
                return false;
            }
        }
        return true;
    }

private:
    bool Read(char tag, std::size_t& p, std::vector<OSCParameter>& out) {
        // 'i', 'f' and 's' never reach here: ReadAll reads them itself.
        switch (tag) {
            case 'b': {
                if (!Has(p, 4)) return false;
                const auto size = static_cast<std::int32_t>(Word(p));
                if (size < 0 || !Has(p + 4, static_cast<std::size_t>(size))) return false;
                const std::size_t end = p + 4 + static_cast<std::size_t>(size);
                const std::size_t padded =
                    p + 4 + ((static_cast<std::size_t>(size) + 3) & ~std::size_t{3});
                OSCParameter& parameter = Next(out);
                if (ZerosUpTo(end, padded)) {
                    Borrow(parameter, OSCParameterType::Blob, p, padded - p);
                } else {
                    parameter.SetBlobValue(Text(data_, p + 4, static_cast<std::size_t>(size)));
                }
                p = padded;
                return true;
            }
            default:
                break;
        }
        if (socket_.ShouldProcessNonstandardTypes()) {
            switch (tag) {
                case 'h':
                    return ReadFixed(p, 8, out, OSCParameterType::Int64);
                case 'd':
                    return ReadFixed(p, 8, out, OSCParameterType::Double);
                case 't':
                    return ReadFixed(p, 8, out, OSCParameterType::TimeTag);
                case 'r':
                    return ReadFixed(p, 4, out, OSCParameterType::Color);
                case 'm':
                    return ReadFixed(p, 4, out, OSCParameterType::MIDI);
                case 'S':
                    return ReadText(p, out, OSCParameterType::Symbol);
                case 'c': {
                    if (!Has(p, 4)) return false;
                    // A one-byte text: the first byte, then zeros.
                    OSCParameter& parameter = Next(out);
                    if (ZerosUpTo(p + 1, p + 4)) {
                        Borrow(parameter, OSCParameterType::Character, p, 4);
                    } else if (data_[p] == 0 && ZerosUpTo(p, p + 3)) {
                        // liblo's layout: a 32-bit number holding the character.
                        parameter.SetCharacterValue(Text(data_, p + 3, 1));
                    } else {
                        parameter.SetCharacterValue(Text(data_, p, 1));
                    }
                    p += 4;
                    return true;
                }
                case 'T':
                case 'F':
                    Next(out).SetBooleanValue(tag == 'T');
                    return true;
                case 'N':
                    Next(out);
                    return true;
                case 'I':
                    Next(out) = OSCParameter(OSCParameterType::Impulse, platform::Variant());
                    return true;
                default:
                    break;
            }
        }
        return ReadNonstandard(tag, p, out);
    }

    // The next argument, a Nil argument without payload until it is set.
    OSCParameter& Next(std::vector<OSCParameter>& out) { return out.emplace_back(); }

    bool Has(std::size_t p, std::size_t width) const {
        return p <= data_.size() && width <= data_.size() - p;
    }
    std::uint32_t Word(std::size_t p) const { return ReadUInt32(data_.data() + p); }

    // The bytes from begin to end lie in the packet and are all zero.
    bool ZerosUpTo(std::size_t begin, std::size_t end) const {
        if (end > data_.size()) return false;
        for (std::size_t i = begin; i < end; ++i) {
            if (data_[i] != 0) return false;
        }
        return true;
    }

    // The pad after a text's zero byte up to end (a multiple of 4 past the text's start) lies
    // in the packet and is all zeros. The pad is the low bytes of the word that ends at end,
    // tested at once: a loop whose length changes from text to text costs more.
    bool PadIsZero(std::size_t zero, std::size_t end) const {
        if (end > data_.size()) return false;
        const auto bits = static_cast<unsigned>(8 * (end - zero - 1));
        return (Word(end - 4) & ((std::uint32_t{1} << bits) - 1)) == 0;
    }

    // The packet's bytes are already the payload in its own layout: the argument borrows them.
    // parameter is fresh from Next.
    static void Borrow(OSCParameter& parameter, OSCParameterType type, std::size_t at,
                       std::size_t length, Bytes data) {
        parameter.type_ = type;
        parameter.hasPayload_ = true;
        parameter.payload_.BorrowFresh(Text(data, at, length));
    }
    void Borrow(OSCParameter& parameter, OSCParameterType type, std::size_t at,
                std::size_t length) const {
        Borrow(parameter, type, at, length, data_);
    }

    bool ReadFixed(std::size_t& p, std::size_t width, std::vector<OSCParameter>& out,
                   OSCParameterType type) {
        if (!Has(p, width)) return false;
        Borrow(Next(out), type, p, width);
        p += width;
        return true;
    }

    bool ReadText(std::size_t& p, std::vector<OSCParameter>& out, OSCParameterType type) {
        const std::size_t zero = FindZero(data_, p);
        if (zero == kNoZero) return false;
        const std::size_t end = PaddedEnd(p, zero - p);
        OSCParameter& parameter = Next(out);
        // Well-formed padding is all zeros, and then the packet holds the payload as it is.
        if (PadIsZero(zero, end)) {
            Borrow(parameter, type, p, end - p);
        } else if (type == OSCParameterType::Symbol) {
            parameter.SetSymbolValue(Text(data_, p, zero - p));
        } else {
            parameter.SetStringValue(Text(data_, p, zero - p));
        }
        p = end;
        return true;
    }

    // A tag handed to the socket: known tags still move on by their real width, so the
    // arguments after them are read right.
    bool ReadNonstandard(char tag, std::size_t& p, std::vector<OSCParameter>& out) {
        std::size_t next = p + 4;
        switch (tag) {
            case 'T':
            case 'F':
            case 'N':
            case 'I':
                next = p;
                break;
            case 'h':
            case 'd':
            case 't':
                if (!Has(p, 8)) return false;
                next = p + 8;
                break;
            case 'S': {
                const std::size_t zero = FindZero(data_, p);
                if (zero == kNoZero) return false;
                next = PaddedEnd(p, zero - p);
                break;
            }
            default:
                if (!Has(p, 4)) return false;
                break;
        }
        const std::int32_t value = Has(p, 4) ? static_cast<std::int32_t>(Word(p)) : 0;
        std::optional<OSCParameter> answer = socket_.RaiseGetNonstandardTypeEvent(
            address_, std::string(1, tag), value, remoteAddress_, port_);
        Next(out) = answer ? std::move(*answer) : OSCParameter();
        p = next;
        return true;
    }

    OSCSocket& socket_;
    Bytes data_;
    const std::string& address_;
    const std::string& remoteAddress_;
    std::int64_t port_;
};

bool StartsWithBundleMarker(std::span<const std::uint8_t> data) {
    return data.size() >= 8 && data[7] == 0 &&
           platform::EqualsIgnoringAsciiCase(Text(data, 0, 7), "#bundle");
}

void ProcessBundle(OSCSocket* socket, const OSCTimeTag* parentTimeTag,
                   std::span<const std::uint8_t> data, const std::string& remoteAddress,
                   std::int64_t port) {
    if (!socket) throw platform::NilObjectException("no OSC socket");
    if (!parentTimeTag) {
        ProcessBundleAt(*socket, nullptr, data, remoteAddress, port, 1);
        return;
    }
    std::uint8_t bytes[8];
    parentTimeTag->WriteBundleValue(bytes);
    LazyTimeTag parent{Bytes(bytes)};
    ProcessBundleAt(*socket, &parent, data, remoteAddress, port, 1);
}

bool ProcessPacket(OSCSocket* socket, std::span<const std::uint8_t> data,
                   const std::string& remoteAddress, std::int64_t port) {
    if (!data.empty() && data[0] == '/') return ProcessMethod(socket, data, remoteAddress, port);
    if (!StartsWithBundleMarker(data)) return false;
    ProcessBundle(socket, nullptr, data, remoteAddress, port);
    return true;
}

bool ProcessMethod(OSCSocket* socket, std::span<const std::uint8_t> data,
                   const std::string& remoteAddress, std::int64_t port) {
    if (!socket) throw platform::NilObjectException("no OSC socket");
    const std::size_t addressEnd = FindZero(data, 0);
    if (addressEnd == kNoZero) return false;
    const std::size_t typeTagsAt = PaddedEnd(0, addressEnd);
    if (data.size() < typeTagsAt) return false;
    MessageScratch scratch;
    std::string& address = scratch.Address();
    address.assign(Text(data, 0, addressEnd));
    std::vector<OSCParameter>& parameters = scratch.Parameters();
    if (data.size() == typeTagsAt) {
        if (!socket->ShouldAcceptMissingTypeTag() &&
            !socket->RaiseIgnoredMissingTypeTagEvent(address, remoteAddress, port))
            return false;
        socket->InvokeMethod(address, parameters, remoteAddress, port, socket);
        return true;
    }
    if (data[typeTagsAt] != ',') return false;
    const std::size_t typeTagsEnd = FindZero(data, typeTagsAt);
    if (typeTagsEnd == kNoZero) return false;
    if (typeTagsEnd - typeTagsAt - 1 > kMaxArguments) return false;
    std::size_t p = PaddedEnd(typeTagsAt, typeTagsEnd - typeTagsAt);
    parameters.reserve(typeTagsEnd - typeTagsAt - 1);
    ArgumentReader reader(*socket, data, address, remoteAddress, port);
    if (!reader.ReadAll(typeTagsAt + 1, typeTagsEnd, p, parameters)) return false;
    socket->InvokeMethod(address, parameters, remoteAddress, port, socket);
    return true;
}

}  // namespace ObrelOSC
