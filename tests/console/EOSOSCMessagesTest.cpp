// Every console message form, as tables: address and arguments in, events, requests and table
// changes out.
#include <gtest/gtest.h>

#include "console/ZevrinCommands.h"
#include "platform/Errors.h"
#include "tests/common/LinkTestSupport.h"
#include "tests/common/Scoped.h"

using namespace linktest;

namespace {

// One table row: a message to deliver and the exact text Effects must return for it. An empty
// effects text means the message must be ignored entirely: no event, no request, nothing queued
// and both tables still empty.
struct Case {
    const char* address;
    Args args;
    const char* effects;  // events and requests in order, "; "-separated
};

// Runs each message on a fresh link with every event spied on and reports what happened.
std::string Effects(const char* address, const Args& args) {
    // The show and the link are new for each message because a link carries state from one message
    // to the next, such as the last active cue of list one or the first half of a split
    // notification. Sharing a link would make a row's result depend on the rows before it.
    ScopedShow show;
    RecordingLink link;
    std::vector<std::string> log;
    SpyOnEvents(link, log);
    {
        // The command handlers are shared by the whole program, so this one is registered just
        // around the call. It writes to the same log as the event spies, which makes the order
        // between the link's own event and the command set visible.
        const testsupport::ScopedRegistration handler(
            ZevrinCommandHandlers, [&](const std::string& a, const Args& arguments) {
                log.push_back("Zevrin(" + a + "," + Text(arguments.size()) + ")");
            });
        // The message goes straight into the handler, without a socket, framing or method
        // delegates, so the rows test how the address and arguments are interpreted and nothing
        // else.
        link.Event_MethodInvoked(address, args, "127.0.0.1", 3032);
    }
    // Requests are appended after all the events, whatever the real interleaving was. A row can
    // therefore check the order among events and the order among requests, but not the order
    // between the two.
    for (const auto& request : link.sent) log.push_back("send " + request);
    // Queued requests wait for the synchronisation timer and so are not among the sent ones.
    // Reporting them separately lets a row with an empty result, such as the count for groups,
    // prove that nothing was queued either.
    if (!link.SyncBuffer.empty()) log.push_back("queued " + Text(link.SyncBuffer.size()));
    if (!show.data.Cues.empty() || !show.data.Palettes.empty()) log.push_back("tables changed");
    return Join(log);
}

// Rows are checked with EXPECT, so one mismatch does not hide the rows after it. The trace gives
// just the address, which several rows may share; the expected text in the failure tells them
// apart.
void RunCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(Effects(c.address, c.args), c.effects);
    }
}

}  // namespace

// Addresses match whatever their case, but an own command is passed on spelled as it came.
// Matching goes by whole segments: /zevrin alone is an own command, /zevrinx is not. A show name
// without an argument is dropped, while an argument of the wrong type counts as empty text, so
// Int(5) gives ShowName() with nothing in it.
TEST(EOSOSCMessages, ShowNameAndTheProgramsOwnCommands) {
    RunCases({
        {"/eos/out/show/name", {Str("My Show")}, "ShowName(My Show)"},
        {"/EOS/Out/Show/NAME", {Str("X")}, "ShowName(X)"},
        {"/eos/out/show/name", {}, ""},
        {"/eos/out/show/title", {Str("X")}, ""},
        {"/eos/out/show/name/extra", {Str("X")}, "ShowName(X)"},
        {"/eos/out/show/name", {Int(5)}, "ShowName()"},
        {"/ZEVRIN/StartRecord",
         {Str("a"), Int(1)},
         "ZevrinCommand(/ZEVRIN/StartRecord,2); Zevrin(/ZEVRIN/StartRecord,2)"},
        {"/zevrin/startrecord",
         {},
         "ZevrinCommand(/zevrin/startrecord,0); Zevrin(/zevrin/startrecord,0)"},
        {"/zevrin", {}, "ZevrinCommand(/zevrin,0); Zevrin(/zevrin,0)"},
        {"/zevrin/RecallView/3",
         {},
         "ZevrinCommand(/zevrin/RecallView/3,0); Zevrin(/zevrin/RecallView/3,0)"},
        {"/zevrinx/StartRecord", {}, ""},
        {"/eos/in/show/name", {Str("X")}, ""},
        {"/foo/out/show/name", {Str("X")}, ""},
        {"/eos/out/unknownword", {Str("X")}, ""},
        {"/eos/out/get/group/count", {Int(3)}, ""},
        {"/eos/out", {}, ""},
        {"/", {}, ""},
    });
}

// The owner's answer decides whether the application's command set sees an own command.
TEST(EOSOSCMessages, TheOwnerIsOfferedOwnCommandsFirst) {
    // The three possible answers of the owner. Having no handler must act like answering false: in
    // both cases the command set still gets the command, and only true keeps it from getting
    // there.
    struct AnswerCase {
        const char* name;
        int answer;  // -1: no handler, 0: False, 1: True
        const char* effects;
    };
    constexpr AnswerCase kCases[] = {
        {"no handler", -1, "Zevrin(/zevrin/SaveView/2,1)"},
        {"not taken", 0, "owner(/zevrin/SaveView/2,1); Zevrin(/zevrin/SaveView/2,1)"},
        {"taken", 1, "owner(/zevrin/SaveView/2,1)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ScopedShow show;
        RecordingLink link;
        std::vector<std::string> log;
        // With -1 the event is left unset, which is a different path through the link from a
        // handler that returns false.
        if (c.answer >= 0) {
            link.ZevrinCommand.Set([&](const std::string& address, const Args& arguments) {
                log.push_back("owner(" + address + "," + Text(arguments.size()) + ")");
                return c.answer == 1;
            });
        }
        ZevrinCommandHandlers.Set([&](const std::string& address, const Args& arguments) {
            log.push_back("Zevrin(" + address + "," + Text(arguments.size()) + ")");
        });
        // The handler set above captures this iteration's log by reference. Should the message
        // throw, this guard still removes the handler, and since it is declared after the log it
        // runs before the log is destroyed.
        const testsupport::Undo restoreCommands([] { ZevrinCommandHandlers.Clear(); });
        link.Event_MethodInvoked("/zevrin/SaveView/2", {Int(7)}, "127.0.0.1", 3032);
        ZevrinCommandHandlers.Clear();
        EXPECT_EQ(Join(log), c.effects);
        EXPECT_TRUE(link.sent.empty());
    }
}

// An exception from the owner's handler must travel out through Event_MethodInvoked to its caller.
// It must be neither swallowed nor taken as "not taken", which would hand a half-executed command
// to the command set as well.
TEST(EOSOSCMessages, AnOwnerThatThrowsEndsTheCommand) {
    RecordingLink link;
    bool reached = false;
    link.ZevrinCommand.Set([](const std::string&, const Args&) -> bool {
        throw platform::RuntimeException("view failed");
    });
    ZevrinCommandHandlers.Set([&](const std::string&, const Args&) { reached = true; });
    const testsupport::Undo restoreCommands([] { ZevrinCommandHandlers.Clear(); });
    EXPECT_THROW(link.Event_MethodInvoked("/zevrin/RecallView/1", {}, "127.0.0.1", 3032),
                 platform::RuntimeException);
    ZevrinCommandHandlers.Clear();
    // Still false here shows that the exception ended the handling before the command set's turn
    // came.
    EXPECT_FALSE(reached);
}

TEST(EOSOSCMessages, UserAndCommandLine) {
    RunCases({
        {"/eos/out/user", {Int(3)}, "UserID(3)"},
        {"/eos/out/user", {Int(0)}, "UserID(0)"},
        {"/eos/out/user", {Int(-2)}, "UserID(-2)"},
        {"/eos/out/user", {}, ""},
        {"/eos/out/user/", {Int(3)}, ""},
        {"/eos/out/user", {Bool(true)}, "UserID(0)"},
        {"/eos/out/user", {Nil()}, "UserID(0)"},
        {"/eos/out/user", {Flt(1.0f)}, "UserID(1065353216)"},
        {"/eos/out/user/2/cmd", {Str("LIVE: Cue 5 #")}, "CommandLine(2,LIVE: Cue 5 #)"},
        {"/eos/out/user/2/cmd", {Str("")}, "CommandLine(2,)"},
        {"/EOS/OUT/USER/2/CMD", {Str("x")}, "CommandLine(2,x)"},
        {"/eos/out/user/2.9/cmd", {Str("x")}, "CommandLine(2,x)"},
        {"/eos/out/user/x/cmd", {Str("x")}, "CommandLine(0,x)"},
        {"/eos/out/user/-1/cmd", {Str("x")}, "CommandLine(-1,x)"},
        {"/eos/out/user/2/cmd/more", {Str("x")}, "CommandLine(2,x)"},
        {"/eos/out/user/2/cmd", {}, ""},
        {"/eos/out/user/2/cmd", {Int(1)}, "CommandLine(2,)"},
        {"/eos/out/user/2/other", {Str("x")}, ""},
        // Out of range: dropped, never cast.
        {"/eos/out/user/99999999999/cmd", {Str("x")}, ""},
    });
}

// A command line is told what the message just before it named: a user only when that message
// was the /eos/out/user naming it, with nothing between, on the same connection. A message
// that a delegate of the socket takes is a message between too.
TEST(EOSOSCMessages, ALineKnowsWhetherItComesRightAfterAUser) {
    // The address is an owned string here, unlike in Case, because the line helper below builds
    // its addresses at run time and a plain pointer to them would dangle.
    struct Message {
        std::string address;
        Args args;
    };
    struct SequenceCase {
        const char* name;
        std::vector<Message> messages;
        // When true, the link is closed just before the last message, so that message arrives as
        // the first one after a connection ended.
        bool closeBeforeLast;
        const char* lines;  // each line's user and the user named just before it
    };
    const Message user1{"/eos/out/user", {Int(1)}};
    const Message user2{"/eos/out/user", {Int(2)}};
    const auto line = [](int user) {
        return Message{"/eos/out/user/" + std::to_string(user) + "/cmd", {Str("LIVE: #")}};
    };
    // Each line is itself a message between: in "a greeting, then another user's line" the first
    // line follows user 1 directly and gives "1 after 1", and that uses the name up, so the second
    // gives "2 after none". A /eos/out/user without an argument names nobody and also clears the
    // name given before it.
    const std::vector<SequenceCase> cases = {
        {"its user, then its line", {user2, line(2)}, false, "2 after 2"},
        {"a line as the first message", {line(2)}, false, "2 after none"},
        {"a greeting, then another user's line",
         {user1, line(1), line(2)},
         false,
         "1 after 1; 2 after none"},
        {"another user named just before", {user2, line(3)}, false, "3 after 2"},
        {"a count reply between",
         {user2, {"/eos/out/get/cue/1/count", {Int(3)}}, line(2)},
         false,
         "2 after none"},
        {"a fired macro between",
         {user2, {"/eos/out/event/macro/4", {}}, line(2)},
         false,
         "2 after none"},
        {"one of the program's own commands between",
         {user2, {"/zevrin/nothing", {}}, line(2)},
         false,
         "2 after none"},
        {"a message a delegate takes between",
         {user2, {"/zevrin/playback", {}}, line(2)},
         false,
         "2 after none"},
        {"a user named twice", {user1, user2, line(2)}, false, "2 after 2"},
        {"a user named with no argument",
         {user2, {"/eos/out/user", {}}, line(2)},
         false,
         "2 after none"},
        {"the user named on the connection before", {user2, line(2)}, true, "2 after none"},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedShow show;
        RecordingLink link;
        // The delegate is present in every case but matters just for the row that sends
        // /zevrin/playback. That message goes to the delegate, and it must still separate a user
        // from the line that follows.
        auto delegate = link.AddMethodDelegate("/zevrin/playback");
        ASSERT_NE(delegate, nullptr);
        std::vector<std::string> lines;
        link.CommandLine.Set([&](int user, const std::string&) {
            // The link is asked from inside the event, while the line is being handled, because
            // the answer holds for that one message. An empty answer is logged as "none".
            const auto named = link.UserNamedJustBefore();
            lines.push_back(Text(user) + " after " + (named ? Text(*named) : "none"));
        });
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            if (c.closeBeforeLast && i + 1 == c.messages.size()) link.Close();
            // InvokeMethod is used instead of Event_MethodInvoked because it also offers the
            // message to the delegates. Calling the event directly would pass the delegate by and
            // leave that row untested.
            link.InvokeMethod(c.messages[i].address, c.messages[i].args, "127.0.0.1", 3032, &link);
        }
        EXPECT_EQ(Join(lines), c.lines);
    }
}

// The state must read as exactly 0 or 1. Flt(1.0f) reads as 1065353216 and is ignored, while
// Bool(true) reads as 0 and so reports blind. A macro number is tested for being above zero before
// it is cut to a whole number, which is why 0 is dropped but 0.5 arrives as Macro(0). A cue
// without a closing word counts as fired; a trailing slash leaves an empty word, which does not.
TEST(EOSOSCMessages, StateMacrosAndFiredCues) {
    RunCases({
        {"/eos/out/event/state", {Int(1)}, "StateLive"},
        {"/eos/out/event/state", {Int(0)}, "StateBlind"},
        {"/eos/out/event/state", {Int(2)}, ""},
        {"/eos/out/event/state", {Int(-1)}, ""},
        {"/eos/out/event/state", {}, ""},
        {"/eos/out/event/state", {Flt(1.0f)}, ""},
        {"/eos/out/event/state", {Bool(true)}, "StateBlind"},
        {"/eos/out/event/state/extra", {Int(1)}, "StateLive"},
        {"/eos/out/event/macro/12", {Str("x")}, "Macro(12)"},
        {"/eos/out/event/macro/0", {}, ""},
        {"/eos/out/event/macro", {}, ""},
        {"/eos/out/event/macro/0.5", {}, "Macro(0)"},
        {"/eos/out/event/macro/-3", {}, ""},
        {"/eos/out/event/macro/99999999999", {}, ""},
        {"/eos/out/event/cue/1/5/fire", {}, "Cue(1,5)"},
        {"/eos/out/event/cue/1/5", {}, "Cue(1,5)"},
        {"/eos/out/event/cue/1/12.5/fire", {}, "Cue(1,12.5)"},
        {"/EOS/OUT/EVENT/CUE/2/7/FIRE", {}, "Cue(2,7)"},
        // The console reports stopped cues too; they are not fired.
        {"/eos/out/event/cue/1/5/stop", {}, ""},
        {"/eos/out/event/cue/1/5/", {}, ""},
        {"/eos/out/event/cue/0/5/fire", {}, ""},
        {"/eos/out/event/cue/1/0/fire", {}, ""},
        {"/eos/out/event/cue/1", {}, ""},
        {"/eos/out/event/cue/99999999999/5/fire", {}, ""},
        {"/eos/out/event/other", {}, ""},
        {"/eos/out/event", {}, ""},
        // A saved show is the same show: nothing to learn again.
        {"/eos/out/event/show/saved", {}, ""},
    });
}

// ActiveCueChanged belongs to list 1 alone, and the list is compared before it is cut to a whole
// number: 1.5 is reported as list 1 but changes nothing. Cue 0 is no change on a fresh link. Cue
// numbers are doubles, so 99999999999 passes as a cue, yet as a list it does not fit and drops the
// message. Int(1) read as a float is the smallest positive one, about 1.4013e-45.
TEST(EOSOSCMessages, ActiveCueOnAFreshLink) {
    RunCases({
        {"/eos/out/active/cue/1/5", {Flt(0.25f)}, "ActiveCueChanged(5); ActiveCueNumber(1,5,0.25)"},
        {"/eos/out/active/cue/2/7", {Flt(0.5f)}, "ActiveCueNumber(2,7,0.5)"},
        {"/eos/out/active/cue/1/12.5", {}, "ActiveCueChanged(12.5); ActiveCueNumber(1,12.5,0)"},
        {"/eos/out/active/cue/1.0/6", {}, "ActiveCueChanged(6); ActiveCueNumber(1,6,0)"},
        {"/eos/out/active/cue/1.5/6", {}, "ActiveCueNumber(1,6,0)"},
        {"/eos/out/active/cue/1/0", {}, "ActiveCueNumber(1,0,0)"},
        {"/eos/out/active/cue/1/5/more", {}, "ActiveCueChanged(5); ActiveCueNumber(1,5,0)"},
        {"/eos/out/active/other/1/5", {}, "ActiveCueChanged(5); ActiveCueNumber(1,5,0)"},
        // A progress that is not a number counts as none.
        {"/eos/out/active/cue/1/5", {Flt(NaN())}, "ActiveCueChanged(5); ActiveCueNumber(1,5,0)"},
        {"/eos/out/active/cue/1/99999999999",
         {},
         "ActiveCueChanged(1e+11); ActiveCueNumber(1,1e+11,0)"},
        {"/eos/out/active/cue/99999999999/5", {}, ""},
        {"/eos/out/active/cue", {Flt(0.4f)}, "ActiveCueProgress(0.4)"},
        {"/EOS/OUT/ACTIVE/CUE", {Flt(0.4f)}, "ActiveCueProgress(0.4)"},
        {"/eos/out/active/cue", {}, ""},
        {"/eos/out/active/cue", {Int(1)}, "ActiveCueProgress(1.4013e-45)"},
        {"/eos/out/active/cue", {Flt(NaN())}, ""},
        {"/eos/out/active/cue/", {Flt(0.4f)}, ""},
        {"/eos/out/active/cue/1", {Flt(0.4f)}, ""},
        {"/eos/out/active/cue/text", {Str("5 Full 100%")}, "ActiveCueText(5 Full 100%)"},
        {"/eos/out/active/cue/Text", {Str("")}, "ActiveCueText()"},
        {"/eos/out/active/cue/text", {}, ""},
        {"/eos/out/active", {Flt(0.4f)}, ""},
        {"/eos/out/active/other", {Flt(0.4f)}, ""},
    });
}

// One link handles the whole sequence. Repeating cue 5 reports its new progress but no second
// change, and cue 9 of list 2 reports no change at all.
TEST(EOSOSCMessages, ActiveCueRemembersTheLastCueOfListOne) {
    ScopedShow show;
    RecordingLink link;
    std::vector<std::string> log;
    SpyOnEvents(link, log);
    link.Event_MethodInvoked("/eos/out/active/cue/1/5", {Flt(0.25f)}, "", 0);
    link.Event_MethodInvoked("/eos/out/active/cue/1/5", {Flt(0.5f)}, "", 0);
    link.Event_MethodInvoked("/eos/out/active/cue/2/9", {}, "", 0);
    // Without a handler for the number event, the change event must still come: the next message
    // logs ActiveCueChanged(8) and nothing else.
    link.ActiveCueNumber.Clear();
    link.Event_MethodInvoked("/eos/out/active/cue/1/8", {}, "", 0);
    EXPECT_EQ(Join(log),
              "ActiveCueChanged(5); ActiveCueNumber(1,5,0.25); ActiveCueNumber(1,5,0.5); "
              "ActiveCueNumber(2,9,0); ActiveCueChanged(8)");
}

// The first argument is not a cue and gets no request, so a notification with Int(9) alone sends
// nothing. Numbers are written with at most three decimals, turning 1.23456 into 1.235, and Nil
// counts as 0. In /list/0/3 the message starts at argument 0 of 3 and brings all three, so it is
// handled at once; /list/2/4 starts at argument 2 and has no beginning to join.
TEST(EOSOSCMessages, ChangeNotificationsRequestTheNamedCues) {
    RunCases({
        {"/eos/out/notify/cue/1/list",
         {Int(9), Str("12.5"), Flt(3.25f)},
         "send /eos/get/cue/1/12.5; send /eos/get/cue/1/3.25"},
        {"/eos/out/notify/cue/1/list", {Int(9), Dbl(1.23456)}, "send /eos/get/cue/1/1.235"},
        {"/eos/out/notify/cue/1/list",
         {Int(9), Int(7), Nil()},
         "send /eos/get/cue/1/7; send /eos/get/cue/1/0"},
        {"/eos/out/notify/cue/1/list", {Int(9)}, ""},
        {"/eos/out/notify/cue/2/list", {Int(9), Int(7)}, ""},
        {"/eos/out/notify/cue/1/other", {Int(9), Int(7)}, ""},
        {"/eos/out/notify/preset/1/list", {Int(9), Int(7)}, ""},
        // The console names runs of whole-numbered cues as one range.
        {"/eos/out/notify/cue/1/list/0/3",
         {Int(4), Str("10-13"), Int(20)},
         "send /eos/get/cue/1/10; send /eos/get/cue/1/11; send /eos/get/cue/1/12; "
         "send /eos/get/cue/1/13; send /eos/get/cue/1/20"},
        // Text that is not a cue number never reaches a request address.
        {"/eos/out/notify/cue/1/list",
         {Int(9), Str("5/fire"), Str(" 5"), Str("13-10"), Str("")},
         ""},
        {"/eos/out/notify/cue/1/list", {Int(9), Str("1-99999")}, ""},
        {"/eos/out/notify/cue/1/list", {Int(9), Flt(NaN()), Dbl(1e300)}, ""},
        // A continuation without its head is dropped.
        {"/eos/out/notify/cue/1/list/2/4", {Int(7), Int(8)}, ""},
    });
}

TEST(EOSOSCMessages, NotificationRequestsNoMoreCuesThanAShowHolds) {
    ScopedShow show;
    RecordingLink link;
    // Ten full ranges reach the bound exactly; what follows them is refused.
    Args args{Int(9)};
    // The ranges run from "1-10000" to "90001-100000", 10000 cues each and 100000 together, which
    // equals kMaxCount. One more request would pass the bound.
    for (int i = 0; i < 10; ++i) {
        args.push_back(
            Str(std::to_string(i * 10000 + 1) + "-" + std::to_string(i * 10000 + 10000)));
    }
    // Both a further range and a single cue follow, since either form could slip past a bound that
    // is checked for the other alone.
    args.push_back(Str("200000-200001"));
    args.push_back(Str("5"));
    link.Event_MethodInvoked("/eos/out/notify/cue/1/list", args, "", 0);
    // An ASSERT, because the check of the last request below means something only if the number
    // sent is right. Ending on cue 100000 shows that the ranges were sent in order and the extra
    // arguments left out.
    ASSERT_EQ(link.sent.size(), static_cast<std::size_t>(EOSOSC::kMaxCount));
    EXPECT_EQ(link.sent.back(), "/eos/get/cue/1/100000");
}

// The first part carries arguments 0 and 1 of 4, the second arguments 2 and 3. Nothing may be sent
// until all four are there; then the cues are requested in the order of the joined list, with
// "8-9" expanded in its place between 7 and 9.5.
TEST(EOSOSCMessages, SplitNotificationIsHandledWhole) {
    ScopedShow show;
    RecordingLink link;
    link.Event_MethodInvoked("/eos/out/notify/cue/1/list/0/4", {Int(3), Str("7")}, "", 0);
    EXPECT_TRUE(link.sent.empty());
    link.Event_MethodInvoked("/eos/out/notify/cue/1/list/2/4", {Str("8-9"), Flt(9.5f)}, "", 0);
    EXPECT_EQ(Join(link.sent),
              "/eos/get/cue/1/7; /eos/get/cue/1/8; /eos/get/cue/1/9; /eos/get/cue/1/9.5");
}

TEST(EOSOSCMessages, CountRepliesQueueIndexRequests) {
    // What a count reply must leave behind on a fresh link. A count of 0 is a valid answer: it
    // queues nothing but still starts the timer, whereas a missing, refused or foreign count
    // leaves the timer alone.
    struct CountCase {
        const char* address;
        Args args;
        std::vector<std::string> queued;
        std::int64_t syncSize;
        bool timerOn;
    };
    // A count of n queues the indexes 0 to n-1, so 3 gives index/0 to index/2 and a SyncSize of 3.
    // Requests are written in lower case even when the reply was not. The largest count accepted
    // is kMaxCount, 100000, and 100001 is refused as a whole, not cut down to the bound.
    const std::vector<CountCase> cases = {
        {"/eos/out/get/cue/1/count",
         {Int(3)},
         {"/eos/get/cue/1/index/0", "/eos/get/cue/1/index/1", "/eos/get/cue/1/index/2"},
         3,
         true},
        {"/EOS/OUT/GET/CUE/1/COUNT", {Int(1)}, {"/eos/get/cue/1/index/0"}, 1, true},
        {"/eos/out/get/cue/1/count", {Int(0)}, {}, 0, true},
        {"/eos/out/get/cue/1/count", {}, {}, 0, false},
        {"/eos/out/get/cue/2/count", {Int(3)}, {}, 0, false},
        {"/eos/out/get/macro/count",
         {Int(2)},
         {"/eos/get/macro/index/0", "/eos/get/macro/index/1"},
         2,
         true},
        {"/eos/out/get/MACRO/Count", {Int(1)}, {"/eos/get/macro/index/0"}, 1, true},
        {"/eos/out/get/ip/count", {Int(1)}, {"/eos/get/ip/index/0"}, 1, true},
        {"/eos/out/get/fp/count", {Int(1)}, {"/eos/get/fp/index/0"}, 1, true},
        {"/eos/out/get/cp/count", {Int(1)}, {"/eos/get/cp/index/0"}, 1, true},
        {"/eos/out/get/bp/count", {Int(1)}, {"/eos/get/bp/index/0"}, 1, true},
        {"/eos/out/get/preset/count", {Int(1)}, {"/eos/get/preset/index/0"}, 1, true},
        {"/eos/out/get/macro/count", {}, {}, 0, false},
        {"/eos/out/get/group/count", {Int(3)}, {}, 0, false},
        // Refused: no console holds that many, and a count below 0 is no count.
        {"/eos/out/get/cue/1/count", {Int(100001)}, {}, 0, false},
        {"/eos/out/get/ip/count", {Int(2147483647)}, {}, 0, false},
        {"/eos/out/get/cue/1/count", {Int(-2)}, {}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        ScopedShow show;
        RecordingLink link;
        std::vector<double> progress;
        link.SyncProgress.Set([&](double share) { progress.push_back(share); });
        link.Event_MethodInvoked(c.address, c.args, "", 0);
        EXPECT_EQ(std::vector<std::string>(link.SyncBuffer.begin(), link.SyncBuffer.end()),
                  c.queued);
        EXPECT_EQ(link.SyncSize, c.syncSize);
        EXPECT_EQ(link.SyncTimer->RunMode() == platform::Timer::Mode::Multiple, c.timerOn);
        // An accepted count reports progress once, as 0.0, even when there is nothing to fetch. A
        // refused one reports nothing.
        EXPECT_EQ(progress, c.timerOn ? std::vector<double>{0.0} : std::vector<double>{});
        // The reply itself sends nothing. The queued requests go out one per tick of the timer,
        // and no tick has run here.
        EXPECT_TRUE(link.sent.empty());
    }
}

// Requests already waiting keep their place at the front, so replies for several kinds of record
// can arrive one after another without discarding each other's indexes.
TEST(EOSOSCMessages, CountRepliesQueueBehindWhatIsWaiting) {
    ScopedShow show;
    RecordingLink link;
    link.SyncBuffer = {"/eos/get/cue/1/index/7"};
    link.Event_MethodInvoked("/eos/out/get/macro/count", {Int(2)}, "", 0);
    EXPECT_EQ(std::vector<std::string>(link.SyncBuffer.begin(), link.SyncBuffer.end()),
              (std::vector<std::string>{"/eos/get/cue/1/index/7", "/eos/get/macro/index/0",
                                        "/eos/get/macro/index/1"}));
}
