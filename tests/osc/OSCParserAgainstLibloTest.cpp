// The packet reader against liblo's decoder, an independent reading of the same format: on
// generated messages (well-formed, then with bytes changed, cut or added) and on the fuzz
// corpora, every message both accept must give the same address, type tags and values. Where
// only one accepts, the two differ in what they tolerate, which this does not judge.
#include <gtest/gtest.h>
#include <lo/lo.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "osc/OSCPacketParser.h"
#include "osc/OSCUDPSocket.h"
#include "tests/common/TestSupport.h"

using ObrelOSC::OSCParameter;
using ObrelOSC::OSCParameterType;

namespace {

struct Decoded {
    std::string address;
    std::string tags;
    std::vector<std::string> values;  // one readable value per argument
};

std::string Hex(const void* data, std::size_t size) {
    return testsupport::ToHex(std::string_view(static_cast<const char*>(data), size));
}

std::string BigEndian(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

std::optional<Decoded> ByLiblo(const std::string& packet) {
    std::vector<char> copy(packet.begin(), packet.end());
    int result = 0;
    lo_message message = lo_message_deserialise(copy.data(), copy.size(), &result);
    if (!message) return std::nullopt;
    Decoded out;
    out.address = lo_get_path(copy.data(), static_cast<ssize_t>(copy.size()));
    const char* tags = lo_message_get_types(message);
    out.tags = tags ? tags : "";
    lo_arg** argv = lo_message_get_argv(message);
    for (std::size_t i = 0; i < out.tags.size(); ++i) {
        lo_arg* arg = argv[i];
        switch (out.tags[i]) {
            case 'i':
            case 'r':
                out.values.push_back(BigEndian(static_cast<std::uint32_t>(arg->i), 4));
                break;
            case 'f': {
                std::uint32_t bits;
                std::memcpy(&bits, &arg->f, 4);
                out.values.push_back(BigEndian(bits, 4));
                break;
            }
            case 'h':
                out.values.push_back(BigEndian(static_cast<std::uint64_t>(arg->h), 8));
                break;
            case 'd': {
                std::uint64_t bits;
                std::memcpy(&bits, &arg->d, 8);
                out.values.push_back(BigEndian(bits, 8));
                break;
            }
            case 't':
                out.values.push_back(BigEndian(arg->t.sec, 4) + BigEndian(arg->t.frac, 4));
                break;
            case 's':
            case 'S':
                out.values.push_back(&arg->s);
                break;
            case 'c':
                // The whole word: which layout it has decides what is compared.
                out.values.push_back(BigEndian(static_cast<std::uint32_t>(arg->i), 4));
                break;
            case 'm':
                out.values.push_back(std::string(reinterpret_cast<const char*>(arg->m), 4));
                break;
            case 'b': {
                auto* blob = reinterpret_cast<lo_blob>(arg);
                out.values.push_back(std::string(static_cast<const char*>(lo_blob_dataptr(blob)),
                                                 lo_blob_datasize(blob)));
                break;
            }
            default:  // T F N I carry nothing
                out.values.emplace_back();
                break;
        }
    }
    lo_message_free(message);
    return out;
}

std::string ValueOf(const OSCParameter& p) {
    const std::string_view raw = p.RawDataBytes();
    switch (p.Type()) {
        case OSCParameterType::Int32:
        case OSCParameterType::Float:
        case OSCParameterType::Color:
        case OSCParameterType::MIDI:
            return std::string(raw.substr(0, 4));
        case OSCParameterType::Int64:
        case OSCParameterType::Double:
        case OSCParameterType::TimeTag:
            return std::string(raw.substr(0, 8));
        case OSCParameterType::String:
        case OSCParameterType::Symbol:
        case OSCParameterType::Character:
            return p.StringValue();
        case OSCParameterType::Blob:
            return p.BlobValue();
        default:
            return {};
    }
}

class Ours {
public:
    Ours() {
        socket_.MethodInvoked.Set([this](const std::string& address,
                                         const std::vector<OSCParameter>& parameters,
                                         const std::string&, std::int64_t) {
            Decoded d;
            d.address = address;
            for (const OSCParameter& p : parameters) {
                d.tags += p.TypeTag();
                d.values.push_back(ValueOf(p));
            }
            last_ = std::move(d);
        });
    }
    std::optional<Decoded> Decode(const std::string& packet) {
        last_.reset();
        if (packet.empty() || packet[0] != '/') return std::nullopt;
        ObrelOSC::ProcessPacket(
            &socket_, {reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size()},
            "127.0.0.1", 1);
        return last_;
    }

private:
    ObrelOSC::OSCUDPSocket socket_;
    std::optional<Decoded> last_;
};

std::string Padded(std::string text) {
    text.push_back('\0');
    while (text.size() % 4) text.push_back('\0');
    return text;
}

// A well-formed message of random arguments of every type liblo knows.
std::string Generate(std::mt19937& random) {
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto text = [&](int most) {
        std::string t;
        const int length = pick(most + 1);
        for (int i = 0; i < length; ++i) t.push_back(static_cast<char>(' ' + pick(95)));
        return t;
    };
    std::string address = "/";
    for (int parts = 1 + pick(4), i = 0; i < parts; ++i) {
        if (i) address += '/';
        address += static_cast<char>('a' + pick(26));
        address += text(6);
    }
    // Never the library's own addresses, which answer instead of dispatching.
    if (address.rfind("/ObrelOSC", 0) == 0) address = "/x";
    static const char kTags[] = "ifsbhtdScmTFNI";
    std::string tags = ",";
    std::string body;
    for (int count = pick(9), i = 0; i < count; ++i) {
        const char tag = kTags[pick(sizeof kTags - 1)];
        tags += tag;
        switch (tag) {
            case 'i':
            case 'f':
                body += BigEndian(random(), 4);
                break;
            case 'h':
            case 't':
            case 'd':
                body += BigEndian((std::uint64_t{random()} << 32) | random(), 8);
                break;
            case 's':
            case 'S':
                body += Padded(text(12));
                break;
            case 'c':
                // liblo's layout: a 32-bit number holding the character.
                body += BigEndian(static_cast<std::uint32_t>(' ' + pick(95)), 4);
                break;
            case 'm':
                body += BigEndian(random(), 4);
                break;
            case 'b': {
                const std::string data = text(9);
                body += BigEndian(data.size(), 4) + data;
                while (body.size() % 4) body.push_back('\0');
                break;
            }
            default:
                break;
        }
    }
    return Padded(address) + Padded(tags) + body;
}

// The same message with a byte changed, a cut or an addition.
std::string Mutate(std::string packet, std::mt19937& random) {
    if (packet.empty()) return packet;
    switch (random() % 4) {
        case 0:
            packet[random() % packet.size()] = static_cast<char>(random());
            break;
        case 1:
            packet.resize(random() % packet.size());
            break;
        case 2:
            packet += BigEndian(random(), 4);
            break;
        default:
            // A zero byte where a pad or a length may be.
            packet[random() % packet.size()] = '\0';
            break;
    }
    return packet;
}

// Compares one packet; counts what both accepted.
void Compare(Ours& ours, const std::string& packet, int& bothAccepted) {
    const std::optional<Decoded> a = ours.Decode(packet);
    const std::optional<Decoded> b = ByLiblo(packet);
    if (!a || !b) return;
    ++bothAccepted;
    SCOPED_TRACE(Hex(packet.data(), packet.size()));
    EXPECT_EQ(a->address, b->address);
    ASSERT_EQ(a->tags, b->tags);
    for (std::size_t i = 0; i < a->tags.size(); ++i) {
        std::string expected = b->values[i];
        if (a->tags[i] == 'c') {
            // liblo reads a number whose low byte is the character; OSC 1.0 puts it first and
            // zeros after, and the reader takes that too. Compared where the word is liblo's.
            if (expected.compare(0, 3, std::string(3, '\0')) != 0) continue;
            expected = expected.substr(3);
            if (expected == std::string(1, '\0')) expected.clear();
        }
        EXPECT_EQ(Hex(a->values[i].data(), a->values[i].size()),
                  Hex(expected.data(), expected.size()))
            << "argument " << i << " (" << a->tags[i] << ")";
    }
}

}  // namespace

TEST(OSCParserAgainstLiblo, GeneratedMessagesDecodeAlikeWhereBothAccept) {
    Ours ours;
    std::mt19937 random(20261218);
    int bothAccepted = 0;
    for (int i = 0; i < 100000 && !HasFatalFailure(); ++i) {
        const std::string packet = Generate(random);
        Compare(ours, packet, bothAccepted);
        Compare(ours, Mutate(packet, random), bothAccepted);
    }
    // Well-formed messages are accepted by both, so most are compared.
    EXPECT_GT(bothAccepted, 100000);
}

TEST(OSCParserAgainstLiblo, TheFuzzCorporaDecodeAlikeWhereBothAccept) {
    Ours ours;
    int bothAccepted = 0;
    const char* source = std::getenv("ZEVRIN_SOURCE_DIR");
    ASSERT_TRUE(source) << "ZEVRIN_SOURCE_DIR names the source folder";
    const std::filesystem::path root = std::filesystem::path(source) / "fuzz";
    int files = 0;
    for (const char* corpus : {"osc_packet_fuzz_corpus", "osc_stream_framer_fuzz_corpus"}) {
        for (const auto& entry : std::filesystem::directory_iterator(root / corpus)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), {}};
            ++files;
            // The first byte picks the fuzzer's options; the packet follows. Both readings are
            // tried, the file whole too.
            Compare(ours, bytes, bothAccepted);
            if (!bytes.empty()) Compare(ours, bytes.substr(1), bothAccepted);
        }
    }
    EXPECT_GT(files, 0);
    EXPECT_GT(bothAccepted, 0);
}
