/*
 * Tests how an incoming OSC message finds its handlers, from matching one address pattern up to
 * the full dispatch through a socket. The first tests use delegates and groups alone: which
 * addresses a pattern takes, where the tree files a delegate and what removal selects. The
 * Dispatch fixture then feeds encoded messages to the parser without any network traffic.
 * Delegates are tried first, and a message that none of them takes goes on to the socket's
 * MethodInvoked event. Dialogs and the unhandled-exception handlers are process-wide, so tests
 * that replace them must put them back.
 */
#include <gtest/gtest.h>

#include "osc/OSCDelegateGroup.h"
#include "osc/OSCMethodDelegate.h"
#include "osc/OSCPacketParser.h"
#include "osc/OSCUDPSocket.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "tests/common/Scoped.h"
#include "tests/osc/OSCTestSupport.h"

using ObrelOSC::OSCDelegateGroup;
using ObrelOSC::OSCMethodDelegate;
using ObrelOSC::OSCParameter;
using ObrelOSC::OSCSocket;
using ObrelOSC::OSCUDPSocket;
using Type = ObrelOSC::OSCParameterType;

namespace {

const std::vector<OSCParameter> kNoArguments;

// Where in the tree a delegate sits: "" for the root, "a/b" for group b under a.
std::string PlaceOf(const OSCDelegateGroup& group, const OSCMethodDelegate* delegate,
                    const std::string& path = "") {
    // Delegates are compared by pointer, so two with the same name stay distinct. A delegate filed
    // more than once is reported at the first place found, a group's own list being searched
    // before its children.
    for (const auto& d : group.Delegates)
        if (d.get() == delegate) return path;
    for (const auto& child : group.Children) {
        std::string found =
            PlaceOf(*child, delegate, path.empty() ? child->Name : path + "/" + child->Name);
        if (found != "?") return found;
    }
    // Not found needs its own mark, because the empty string already means the root.
    return "?";
}

// Counts the whole subtree, so a check on the total also notices a delegate filed in an unexpected
// group.
int Count(const OSCDelegateGroup& group) {
    int n = static_cast<int>(group.Delegates.size());
    for (const auto& child : group.Children) n += Count(*child);
    return n;
}

}  // namespace

TEST(OSCMethodDelegate, MatchesAddressPatterns) {
    struct Case {
        const char* pattern;
        bool descendants;
        const char* address;
        bool matches;
    };
    const Case cases[] = {
        {"/zevrin/playback", false, "/zevrin/playback", true},
        {"/zevrin/playback", false, "/zevrin/playback/x", false},
        {"/zevrin/playback", true, "/zevrin/playback/x", true},
        {"/zevrin/playback", true, "/zevrin/playback/x/y", true},
        {"/zevrin/playback", true, "/zevrin", false},
        {"/zevrin/playback", true, "/zevrin/other", false},
        {"/zevrin/playback", false, "/ZEVRIN/PlayBack", true},
        {"/a/*", false, "/a/b", true},
        {"/a/*", false, "/a/", true},
        {"/a/*", false, "/a/b/c", false},
        {"/a/b?", false, "/a/bc", true},
        {"/a/b?", false, "/a/b", false},
        {"/a/b?", false, "/a/bcd", false},
        {"/a/{x,yz}", false, "/a/x", true},
        {"/a/{x,yz}", false, "/a/yz", true},
        {"/a/{x,yz}", false, "/a/xyz", false},
        {"/a/{x,yz}", false, "/a/YZ", true},
        {"/a/[!0-9]", false, "/a/k", true},
        {"/a/[!0-9]", false, "/a/5", false},
        {"/a/[a-c]", false, "/a/b", true},
        {"/a/[a-c]", false, "/a/d", false},
        {"/a/[a-c]", false, "/a/B", true},
        {"/a.b", false, "/a.b", true},
        {"/a.b", false, "/axb", false},
        {"/a,b", false, "/ax", true},
        {"/a,b", false, "/xb", true},
        {"/a,b", false, "/xx", false},
        {"/a[b", false, "/a[b", false},
        {"/b", false, "x/b", true},
        {"/\xC3\x89t\xC3\xA9", false, "/\xC3\xA9T\xC3\x89", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.address);
        OSCMethodDelegate delegate(c.pattern);
        delegate.MatchDescendants = c.descendants;
        EXPECT_EQ(delegate.MatchesAddressPattern(c.address), c.matches);
    }
    // A plain ASCII pattern meets a non-ASCII address (the Kelvin sign folds to "k") more
    // than once: the expression built for the first must serve the next ones too.
    OSCMethodDelegate plain("/k/x");
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(plain.MatchesAddressPattern("/\xE2\x84\xAA/x"));
        EXPECT_FALSE(plain.MatchesAddressPattern("/\xC3\xA9/x"));
    }
    OSCMethodDelegate renamed("/a");
    EXPECT_TRUE(renamed.MatchesAddressPattern("/a"));
    // Name can change after a match has been made, so nothing prepared for the old name may be
    // used for the new one.
    renamed.Name = "/b";
    EXPECT_FALSE(renamed.MatchesAddressPattern("/a"));
    EXPECT_TRUE(renamed.MatchesAddressPattern("/b"));
}

TEST(OSCDelegateGroup, FilesDelegatesByLiteralParts) {
    struct Case {
        const char* name;
        const char* place;
    };
    const Case cases[] = {
        {"/zevrin/playback", "zevrin"},
        {"/a/b/c", "a/b"},
        {"/a/*/c", "a"},
        {"/a/b*", "a"},
        {"/*/x", ""},
        {"/a", ""},
        {"/a/b/", "a"},
        {"/Zevrin/x", "zevrin"},
    };
    OSCDelegateGroup root;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<OSCMethodDelegate>(c.name);
        EXPECT_TRUE(root.AddMethodDelegate(delegate, {}));
        EXPECT_EQ(PlaceOf(root, delegate.get()), c.place);
    }
    // A null delegate and a name without a leading slash are refused, and the unchanged count
    // shows that neither was filed.
    const int before = Count(root);
    EXPECT_FALSE(root.AddMethodDelegate(nullptr, {}));
    EXPECT_FALSE(root.AddMethodDelegate(std::make_shared<OSCMethodDelegate>("noslash"), {}));
    EXPECT_EQ(Count(root), before);
}

TEST(OSCDelegateGroup, RemovesWhatThePatternSelectsAnywhere) {
    OSCDelegateGroup root;
    auto playback = std::make_shared<OSCMethodDelegate>("/zevrin/playback");
    auto deeper = std::make_shared<OSCMethodDelegate>("/zevrin/playback/x");
    root.AddMethodDelegate(playback, {});
    root.AddMethodDelegate(deeper, {});
    // An empty pattern removes nothing.
    root.RemoveMethodDelegate("");
    EXPECT_EQ(Count(root), 2);
    // The star stays within one level, so it selects "/zevrin/playback" and spares
    // "/zevrin/playback/x", which sits one group deeper.
    root.RemoveMethodDelegate("/zevrin/*");
    EXPECT_EQ(PlaceOf(root, playback.get()), "?");
    EXPECT_EQ(PlaceOf(root, deeper.get()), "zevrin/playback");
}

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        recorder.Attach(socket);
        platform::Dialogs::Fake fake;
        // Notices are collected as "key: text", so a test can check them without a dialog
        // appearing.
        fake.notice = [this](const std::string& key, const std::string& text) {
            notices.push_back(key + ": " + text);
        };
        platform::Dialogs::SetFake(fake);
        socket.DestinationIP = "127.0.0.1";
    }
    // The fake captures this fixture, so it must be replaced before the fixture is destroyed;
    // otherwise a later notice would write into a dead object.
    void TearDown() override { platform::Dialogs::SetFake({}); }

    void Receive(const std::string& address, std::vector<OSCParameter> parameters = {}) {
        // The encoded message is kept in a named variable because the parser receives only a view
        // of it, which must stay valid during the call.
        const std::string bytes = osctest::Message(address, std::move(parameters));
        ObrelOSC::ProcessBundle(&socket, nullptr, osctest::View(bytes), "10.0.0.2", 7000);
    }
    // Registers a delegate that logs its label, the address, the sender and whether the socket
    // passed in is the fixture's own. The name must be one the tree can file, since
    // AddMethodDelegate returns null otherwise and the next step dereferences the result. The
    // label is captured by value because the handler outlives this call.
    std::shared_ptr<OSCMethodDelegate> Spy(const std::string& name, const std::string& label) {
        auto delegate = socket.AddMethodDelegate(name);
        delegate->Invoked.Set([this, label](OSCMethodDelegate&, const std::string& address,
                                            const std::vector<OSCParameter>&,
                                            const std::string& remote, std::int64_t port,
                                            OSCSocket* via) {
            calls.push_back(label + " " + address + " " + remote + ":" + std::to_string(port) +
                            (via == &socket ? " socket" : " ?"));
        });
        return delegate;
    }

    OSCUDPSocket socket;
    osctest::Recorder recorder;
    std::vector<std::string> calls;
    std::vector<std::string> notices;
};

TEST_F(Dispatch, DelegatesTakeMessagesBeforeMethodInvoked) {
    // The delegate takes "/zevrin/playback/Left/Play" two levels below its own name, so that
    // message must be missing from the recorder's log. The second message matches no delegate and
    // appears only there.
    Spy("/zevrin/playback", "playback")->MatchDescendants = true;
    Receive("/zevrin/playback/Left/Play", {{Type::Int32, 1}});
    Receive("/eos/out/active/cue/1/2", {{Type::Float, 0.5}});
    EXPECT_EQ(calls, std::vector<std::string>{"playback /zevrin/playback/Left/Play "
                                              "10.0.0.2:7000 socket"});
    EXPECT_EQ(recorder.log, std::vector<std::string>{"/eos/out/active/cue/1/2 f:0.5"});
}

TEST_F(Dispatch, MethodInvokedGetsTheParsersArray) {
    const std::vector<OSCParameter>* seen = nullptr;
    socket.MethodDelegateInvoking.Set([](auto&&...) { return false; });
    socket.MethodInvoked.Set([&](const std::string&, const std::vector<OSCParameter>& parameters,
                                 const std::string&, std::int64_t) { seen = &parameters; });
    const std::vector<OSCParameter> arguments{{Type::Int32, 3}};
    // InvokeMethod is called directly so that the test owns the vector; comparing addresses proves
    // that the handler sees this very object and not a copy.
    socket.InvokeMethod("/x", arguments, "", 0, &socket);
    EXPECT_EQ(seen, &arguments);
}

TEST_F(Dispatch, SameDelegateTwiceRunsTwice) {
    auto delegate = Spy("/a/b", "d");
    // Adding does not look for duplicates: the same pointer is filed a second time, and one
    // message runs it twice.
    socket.AddMethodDelegate(delegate);
    Receive("/a/b");
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(Dispatch, InvokingTrueStopsTheWholeDispatch) {
    Spy("/a/*", "first");
    Spy("/a/b", "second");
    // This event comes before a delegate runs. Returning true ends everything for the message:
    // neither delegate is called and the recorder gets nothing either.
    socket.MethodDelegateInvoking.Set([](const std::string&, const std::vector<OSCParameter>&,
                                         OSCMethodDelegate&, const std::string&,
                                         std::int64_t) { return true; });
    Receive("/a/b");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(recorder.dispatched, 0);
}

TEST_F(Dispatch, InvokedTrueStopsFurtherDelegates) {
    Spy("/a/*", "first");
    Spy("/a/b", "second");
    // This event comes after a delegate has run, so exactly one call is logged before true ends
    // the walk. Both delegates match, and the test leaves open which of them goes first.
    socket.MethodDelegateInvoked.Set([](auto&&...) { return true; });
    Receive("/a/b");
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(recorder.dispatched, 0);
}

TEST_F(Dispatch, AFailingDelegateIsReportedAndTheWalkGoesOn) {
    std::vector<std::string> reported;
    platform::UnhandledExceptionHandlers.Set(
        [&](std::exception_ptr error) { reported.push_back(platform::DescribeException(error)); });
    // Covers an early exit from the test: the handler refers to the local list of reports, so it
    // must not stay registered once that list is gone.
    const testsupport::Undo restoreHandlers([] { platform::UnhandledExceptionHandlers.Clear(); });
    auto failing = socket.AddMethodDelegate("/a/b");
    failing->Invoked.Set([](auto&&...) { throw platform::RuntimeException("delegate"); });
    Spy("/a/b", "second");
    int invokedEvents = 0;
    // Returning false lets the walk continue. The count reaches 2 because the event is raised for
    // the failing delegate as well as for the one after it.
    socket.MethodDelegateInvoked.Set([&](auto&&...) {
        ++invokedEvents;
        return false;
    });
    Receive("/a/b");
    platform::UnhandledExceptionHandlers.Clear();
    EXPECT_EQ(invokedEvents, 2);
    EXPECT_EQ(calls.size(), 1u);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("delegate"), std::string::npos) << reported[0];
}

TEST_F(Dispatch, RemoveFlagTakesTheDelegateOutOnTheNextWalk) {
    auto gone = Spy("/a", "gone");
    // The flag does not take the delegate out at once. The next walk drops it without running it,
    // and since nothing else matches, the message goes on to the recorder. The name "/a" has only
    // one part, so the root's own list is the place to check.
    gone->Remove = true;
    Receive("/a");
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(socket.LocalDelegates->Delegates.empty());
    EXPECT_EQ(recorder.dispatched, 1);
}

TEST_F(Dispatch, FlatListAndSharedTreeAreTriedToo) {
    auto flat = std::make_shared<OSCMethodDelegate>("/x");
    flat->Invoked.Set([this](auto&&...) { calls.push_back("flat"); });
    // This list is filled directly and bypasses filing by name, yet its entries are matched
    // against the address like the others. The expected order shows that it is tried before the
    // shared tree.
    socket.MethodDelegates.push_back(flat);
    socket.SharedDelegates = std::make_shared<OSCDelegateGroup>();
    auto shared = std::make_shared<OSCMethodDelegate>("/x");
    shared->Invoked.Set([this](auto&&...) { calls.push_back("shared"); });
    socket.SharedDelegates->AddMethodDelegate(shared, {});
    Receive("/x");
    EXPECT_EQ(calls, (std::vector<std::string>{"flat", "shared"}));
    // A null entry makes the dispatch itself throw to the caller, unlike an exception from a
    // delegate's handler, which is reported while the walk goes on.
    socket.MethodDelegates.push_back(nullptr);
    EXPECT_THROW(Receive("/x"), platform::NilObjectException);
}

TEST_F(Dispatch, AddingAnUnfileableNameReturnsNull) {
    // The name has no slash, so it cannot be filed. The checks after it make sure that the failed
    // attempt leaves no empty group behind.
    EXPECT_EQ(socket.AddMethodDelegate("nothing"), nullptr);
    EXPECT_TRUE(socket.LocalDelegates->Delegates.empty());
    EXPECT_TRUE(socket.LocalDelegates->Children.empty());
}

TEST_F(Dispatch, HelloShowsOneNoticeAndNothingElse) {
    // This pattern would match both addresses below, so the empty call log proves that the
    // greeting is answered before any delegate is tried.
    Spy("/*/*", "any");
    Receive("/ObrelOSC/Hello");
    Receive("/obrelosc/HELLO");
    // The parentheses select the constructor that takes a count and a value, giving two equal
    // notices, one for each spelling of the address.
    EXPECT_EQ(notices, std::vector<std::string>(
                           2, "ObrelOSC.Hello: This application implements the ObrelOSC module."));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(recorder.dispatched, 0);
}
