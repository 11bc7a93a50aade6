/*
 * Follows a message both ways between content and frames. Outgoing messages are cut by repeated
 * NextFrame calls until none is left; incoming ones start from a first frame and grow through
 * AddFrame until a final frame completes them. The tests also fix what a refused frame leaves
 * behind, since callers may still look at the message afterwards.
 */
#include <gtest/gtest.h>

#include "websocket/Frame.h"
#include "websocket/Message.h"
#include "websocket/WebSocketException.h"

using ModWebSocket::Frame;
using ModWebSocket::Message;
using ModWebSocket::ProtocolFault;
using ModWebSocket::WebSocketException;
using Types = ModWebSocket::Message::Types;

namespace {

Message Outgoing(Types type, std::string content, bool mask = true) {
    Message message;
    message.SetType(type);
    message.SetContent(std::move(content));
    message.UseMask = mask;
    return message;
}

Frame Received(Types type, std::string content, bool final) {
    Frame frame;
    frame.Type = type;
    frame.Content = std::move(content);
    frame.IsFinal = final;
    return frame;
}

struct Cut {
    Types type;
    std::string content;
    bool final;
};

std::vector<Cut> CutAll(Message& message, std::int64_t limit) {
    std::vector<Cut> cuts;
    while (auto frame = message.NextFrame(limit)) {
        cuts.push_back({frame->Type, frame->Content, frame->IsFinal});
        // Stops a NextFrame that never reports its end from hanging the test; no case expects more
        // than three frames.
        if (cuts.size() > 100) break;
    }
    return cuts;
}

}  // namespace

TEST(MessageFragmentation, CutsContentIntoFramesOfTheLimit) {
    struct Case {
        Types type;
        std::size_t length;
        std::int64_t limit;
        std::vector<std::size_t> sizes;
    };
    // Empty content still gives one empty frame, and 20 bytes at limit 10 give two frames with no
    // empty one after them. A limit of zero or below means no cutting. Ping and Close ignore the
    // limit, because control frames must not be fragmented.
    const Case cases[] = {
        {Types::Text, 0, 10, {0}},     {Types::Text, 20, 10, {10, 10}},
        {Types::Binary, 10, 10, {10}}, {Types::Binary, 21, 10, {10, 10, 1}},
        {Types::Text, 50, 0, {50}},    {Types::Text, 50, -1, {50}},
        {Types::Ping, 100, 10, {100}}, {Types::Close, 125, 1, {125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string content;
        // Running letters make a lost or swapped piece show up when the cuts are joined again.
        for (std::size_t i = 0; i < c.length; ++i) content += static_cast<char>('a' + i % 26);
        Message message = Outgoing(c.type, content);
        auto cuts = CutAll(message, c.limit);
        ASSERT_EQ(cuts.size(), c.sizes.size());
        std::string joined;
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            EXPECT_EQ(cuts[i].content.size(), c.sizes[i]);
            // Only the first frame names the type; the receiver takes the later ones as its
            // continuation until the final flag.
            EXPECT_EQ(cuts[i].type, i == 0 ? c.type : Types::Continuation);
            EXPECT_EQ(cuts[i].final, i + 1 == cuts.size());
            joined += cuts[i].content;
        }
        EXPECT_EQ(joined, content);
        EXPECT_TRUE(message.IsEOF());
    }
}

TEST(MessageFragmentation, ResetStartsAgainAndMaskFollowsTheMessage) {
    Message message = Outgoing(Types::Text, "0123456789abcdefghij");
    auto first = message.NextFrame(10);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->IsMasked);
    // Without the reset the next frame would be a Continuation with "abcdefghij".
    message.Reset();
    auto again = message.NextFrame(10);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Type, Types::Text);
    EXPECT_EQ(again->Content, "0123456789");

    Message plain = Outgoing(Types::Binary, "xy", false);
    EXPECT_FALSE(plain.NextFrame(1)->IsMasked);
}

TEST(MessageType, RefusesNoTypeAndContinuation) {
    Message message;
    message.SetType(Types::Binary);
    try {
        // FAIL is reached only if SetType did not throw. The error text carries the number of the
        // type, 0 for Continuation and -1 for kNoType.
        message.SetType(Types::Continuation);
        FAIL();
    } catch (const WebSocketException& e) {
        EXPECT_STREQ(e.what(), "Cannot set a message to that type : 0");
    }
    try {
        message.SetType(Message::kNoType);
        FAIL();
    } catch (const WebSocketException& e) {
        EXPECT_STREQ(e.what(), "Cannot set a message to that type : -1");
    }
    // A refused type leaves the earlier one in place. Other numbers are taken unchecked, even 3,
    // which names no opcode.
    EXPECT_EQ(message.Type(), Types::Binary);
    message.SetType(static_cast<Types>(3));
    EXPECT_EQ(static_cast<int>(message.Type()), 3);
}

TEST(MessageReassembly, GrowsByEachFragmentUntilTheFinalOne) {
    Message message(Received(Types::Text, "ab", false));
    ProtocolFault why;
    EXPECT_TRUE(message.AddFrame(Received(Types::Continuation, "cd", false), why));
    // A fragment that repeats the message's own type is appended just like a Continuation.
    EXPECT_TRUE(message.AddFrame(Received(Types::Text, "ef", false), why));
    EXPECT_FALSE(message.IsComplete);
    EXPECT_TRUE(message.AddFrame(Received(Types::Continuation, "g", true), why));
    EXPECT_TRUE(message.IsComplete);
    EXPECT_EQ(message.Content(), "abcdefg");
}

TEST(MessageReassembly, RefusesAnotherDataTypeAndChangesNothing) {
    Message message(Received(Types::Text, "ab", false));
    ProtocolFault why;
    // The type is checked before anything is stored, so neither the content nor the final flag of
    // the refused frame gets in.
    EXPECT_FALSE(message.AddFrame(Received(Types::Binary, "cd", true), why));
    EXPECT_EQ(why, ProtocolFault::TypeMismatch);
    EXPECT_EQ(message.Content(), "ab");
    EXPECT_FALSE(message.IsComplete);
}

TEST(MessageReassembly, TestsOnlyTheWholeTextForUTF8) {
    // The euro sign split between two fragments.
    Message split(Received(Types::Text, "\xe2\x82", false));
    ProtocolFault why;
    EXPECT_TRUE(split.AddFrame(Received(Types::Continuation, "\xac", true), why));
    EXPECT_EQ(split.Content(), "\xe2\x82\xac");

    // The byte ff can never occur in UTF-8, yet it passes while the text is unfinished. The check
    // comes after the last fragment is stored, so this refusal, unlike a type mismatch, leaves the
    // message grown and complete.
    Message bad(Received(Types::Text, "\xff", false));
    EXPECT_FALSE(bad.AddFrame(Received(Types::Continuation, "\xfe", true), why));
    EXPECT_EQ(why, ProtocolFault::InvalidUTF8);
    EXPECT_EQ(bad.Content(), "\xff\xfe");
    EXPECT_TRUE(bad.IsComplete);

    Message binary(Received(Types::Binary, "\xff", false));
    EXPECT_TRUE(binary.AddFrame(Received(Types::Continuation, "\xfe", true), why));

    // A single final frame is already the whole text, so the constructor tests it and reports by
    // throwing.
    EXPECT_THROW(Message(Received(Types::Text, "\xff", true)), WebSocketException);
}

TEST(MessageReassembly, StopsGrowingAtTheCap) {
    // One byte below the cap: "b" fills it exactly and is taken, "c" would pass it and is refused
    // without being stored.
    Message message(
        Received(Types::Binary, std::string(Message::kMaxContentBytes - 1, 'a'), false));
    ProtocolFault why;
    EXPECT_TRUE(message.AddFrame(Received(Types::Continuation, "b", false), why));
    EXPECT_FALSE(message.AddFrame(Received(Types::Continuation, "c", true), why));
    EXPECT_EQ(why, ProtocolFault::TooLarge);
    EXPECT_EQ(message.Content().size(), Message::kMaxContentBytes);
}

TEST(MessageTypes, ListsTheOpcodes) {
    EXPECT_EQ(Message::ControlTypes(),
              (std::vector<Types>{Types::Ping, Types::Pong, Types::Close}));
    EXPECT_EQ(Message::DataTypes(), (std::vector<Types>{Types::Binary, Types::Text}));
    // An opcode has four bits, 0 to 15; the loop goes one beyond at each end and expects
    // IsValidType to agree with the list.
    for (int opcode = -1; opcode < 17; ++opcode) {
        bool listed = false;
        for (Types t : Message::ValidTypes()) listed |= static_cast<int>(t) == opcode;
        EXPECT_EQ(Message::IsValidType(opcode), listed) << opcode;
    }
}
