/*
 * Checks the exact bytes that OSC messages and bundles write, by comparing hex dumps with expected
 * text. Messages are tested first, because the bundle tests embed a message's own output after its
 * four-byte length. Time tags depend on the time zone and on the process-wide clock, so those
 * tests pin one or both to get fixed bytes. The last test covers contents that cannot be written:
 * a null element and a bundle that contains itself.
 */
#include <gtest/gtest.h>

#include "osc/OSCBundle.h"
#include "osc/OSCContainer.h"
#include "osc/OSCMethod.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "tests/common/Scoped.h"
#include "tests/common/TestSupport.h"

using ObrelOSC::OSCBundle;
using ObrelOSC::OSCContainer;
using ObrelOSC::OSCMethod;
using ObrelOSC::OSCParameter;
using ObrelOSC::OSCTimeTag;
using testsupport::ToHex;
using Type = ObrelOSC::OSCParameterType;

namespace {

std::shared_ptr<OSCMethod> Subscribe() {
    return std::make_shared<OSCMethod>("/eos/subscribe",
                                       std::vector<OSCParameter>{{Type::Int32, 1}});
}

}  // namespace

TEST(OSCMethod, WritesTheWireForm) {
    struct Case {
        const char* name;
        OSCMethod message;
        const char* bytes;
    };
    // Strings end in a zero and are padded to a multiple of four, so the four characters of "/abc"
    // take eight bytes. An address that already ends in a zero gets no second one: "/ab" plus zero
    // stays at four. Numbers are written big-endian.
    const Case cases[] = {
        {"no arguments: a comma alone",
         {"/eos/get/cue/1/count", {}},
         "2f 65 6f 73 2f 67 65 74 2f 63 75 65 2f 31 2f 63 6f 75 6e 74 00 00 00 00 2c 00 00 00"},
        {"subscribe",
         {"/eos/subscribe", {{Type::Int32, 1}}},
         "2f 65 6f 73 2f 73 75 62 73 63 72 69 62 65 00 00 2c 69 00 00 00 00 00 01"},
        {"user as int64",
         {"/eos/user", {{Type::Int64, 5}}},
         "2f 65 6f 73 2f 75 73 65 72 00 00 00 2c 68 00 00 00 00 00 00 00 00 00 05"},
        {"a boolean adds only its tag", {"/a", {{Type::Boolean, true}}}, "2f 61 00 00 2c 54 00 00"},
        {"four-byte address", {"/abc", {}}, "2f 61 62 63 00 00 00 00 2c 00 00 00"},
        {"address ending in zero", {std::string("/ab\0", 4), {}}, "2f 61 62 00 2c 00 00 00"},
        {"empty address", {"", {}}, "00 00 00 00 2c 00 00 00"},
        {"empty tag adds nothing",
         {"/a", {[] {
              // The tag is cleared after construction, so the tag string is a bare comma while the
              // four value bytes are still written.
              OSCParameter p(Type::Int32, 1);
              p.SetTypeTag("");
              return p;
          }()}},
         "2f 61 00 00 2c 00 00 00 00 00 00 01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToHex(c.message.OSCData()), c.bytes);
        // A bundle states each element's length ahead of its bytes, so Size must agree with what
        // OSCData writes.
        EXPECT_EQ(c.message.Size(), static_cast<std::int64_t>(c.message.OSCData().size()));
    }
    // The address is 6 bytes in UTF-8, padded to 8, and the lone comma adds 4.
    EXPECT_EQ(OSCMethod("/\xC3\xA9t\xC3\xA9", {}).Size(), 12);  // UTF-8 bytes count
}

TEST(OSCBundle, WritesMarkerTimeTagAndSizedElements) {
    testsupport::ScopedTimeZone zone("UTC");
    OSCBundle bundle;
    // Time tags count seconds from 1900. Four years of 365 days are 126144000 seconds, which is 07
    // 84 ce 00 in hex; the fraction after it is zero.
    bundle.TimeTag = OSCTimeTag(1904, 1, 1);
    bundle.Add(Subscribe());
    EXPECT_EQ(ToHex(bundle.OSCData()),
              "23 62 75 6e 64 6c 65 00 07 84 ce 00 00 00 00 00 00 00 00 18 " +
                  ToHex(Subscribe()->OSCData()));
    // Marker 8, time tag 8, length 4 and message 24 make 44, which returns as the length 2c in the
    // outer bundle.
    EXPECT_EQ(bundle.Size(), 44);

    OSCBundle outer;
    outer.TimeTag = OSCTimeTag(1904, 1, 1);
    outer.Add(std::make_shared<OSCBundle>(bundle));
    outer.AddMethod("/a", {});
    EXPECT_EQ(ToHex(outer.OSCData()),
              "23 62 75 6e 64 6c 65 00 07 84 ce 00 00 00 00 00 00 00 00 2c " +
                  ToHex(bundle.OSCData()) + " 00 00 00 08 2f 61 00 00 2c 00 00 00");
}

TEST(OSCBundle, WithoutTimeTagUsesTheMomentOfWriting) {
    testsupport::ScopedTimeZone zone("UTC");
    // 1904-01-01 00:00:01 UTC.
    platform::Clock::SetNowSource(
        [] { return (1 - platform::kSeconds1904To1970) * std::int64_t{1'000'000'000}; });
    // The clock source is static, so it has to be reset or later tests would keep reading 1904.
    const testsupport::Undo restoreNow([] { platform::Clock::SetNowSource(nullptr); });
    OSCBundle empty;
    EXPECT_EQ(ToHex(empty.OSCData()), "23 62 75 6e 64 6c 65 00 07 84 ce 01 00 00 00 00");
}

TEST(OSCBundle, RefusesAbsentElementsAndItself) {
    OSCBundle withHole;
    // Add accepts the null pointer; the error comes only when the bundle is written.
    withHole.Add(std::shared_ptr<OSCContainer>());
    EXPECT_THROW(withHole.OSCData(), platform::NilObjectException);

    auto loop = std::make_shared<OSCBundle>();
    auto inner = std::make_shared<OSCBundle>();
    loop->Add(inner);
    inner->Add(loop);
    // Writing has to notice the cycle and throw, as following it would recurse without end.
    EXPECT_THROW(loop->OSCData(), platform::RuntimeException);
    inner->Contents.clear();  // breaks the cycle so both are freed

    OSCBundle nested;
    // AddBundle wraps its list in one nested bundle, while Add with a vector appends each element,
    // hence 1 + 2 = 3.
    nested.AddBundle({Subscribe()});
    nested.Add(std::vector<std::shared_ptr<OSCContainer>>{Subscribe(), Subscribe()});
    EXPECT_EQ(nested.Contents.size(), 3u);
}
