/*
 * Runs the live side of the console link: opens and closes the connection, judges from silence on
 * the socket whether the console is still there, and turns its messages into events. A message
 * first passes InvokeMethod, which shifts the named user along. If no method delegate takes it,
 * Event_MethodInvoked joins split lists and Dispatch picks a handler by address field 4. Starting
 * an attempt, getting connected and closing all reset the gathered lists, the synchronisation
 * pass, the watch and the named user, so these never carry over to another connection.
 */
#include "console/EOSOSC.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "console/ZevrinCommands.h"
#include "platform/Clock.h"

namespace {

using Parameters = EOSOSC::Parameters;

bool HasArguments(const Parameters& parameters) { return !parameters.empty(); }

// A number field as a console number; nothing when it is too large to hold.
std::optional<double> NumberField(const ConsoleAddress& address, std::size_t field) {
    // A field that is missing or does not begin with a number comes back as 0, not as nothing, so
    // callers that need a real number also test for more than 0.
    return LeadingNumber(address.Field(field));
}

// A number field truncated to an integer; nothing when it does not fit.
std::optional<int> IntegerField(const ConsoleAddress& address, std::size_t field) {
    std::optional<double> number = NumberField(address, field);
    if (!number) return std::nullopt;
    // The fraction is dropped, so "12.7" gives 12; "3000000000" can be held as a Double but not in
    // 32 bits, and gives nothing.
    return TruncatedInt32(*number);
}

// A progress argument; non-finite values count as absent.
std::optional<float> ProgressArgument(const ObrelOSC::OSCParameter& parameter) {
    float progress = parameter.FloatValue();
    if (!std::isfinite(progress)) return std::nullopt;
    return progress;
}

}  // namespace

EOSOSC::EOSOSC()
    : SyncTimer(std::make_unique<EOSSyncTimer>(this)),
      IndexReplyTimer(std::make_unique<platform::Timer>()),
      WatchTimer(std::make_unique<platform::Timer>()) {
    IndexReplyTimer->SetPeriod(kWatchPeriodMs);
    IndexReplyTimer->Action.Set([this] { ExpireIndexRequests(); });
    WatchTimer->SetPeriod(kWatchPeriodMs);
    WatchTimer->Action.Set([this] { Watch(); });
    // Qualified because the link has its own Connected and Error events: the plain names would
    // attach these handlers to the events meant for the link's owner.
    platform::TcpSocket::Connected.Set([this] { Event_Connected(); });
    platform::TcpSocket::Error.Set([this](int code) { Event_Error(code); });
    MethodInvoked.Set([this](const std::string& address, const Parameters& parameters,
                             const std::string& remoteAddress, std::int64_t port) {
        Event_MethodInvoked(address, parameters, remoteAddress, port);
    });
}

EOSOSC::~EOSOSC() {
    // The timers stop and the sync timer's pointer back to the link is cleared before the members
    // are destroyed, so that a tick does not reach a link being torn down.
    SyncTimer->SetRunMode(platform::Timer::Mode::Off);
    SyncTimer->EOS = nullptr;
    IndexReplyTimer->SetRunMode(platform::Timer::Mode::Off);
    WatchTimer->SetRunMode(platform::Timer::Mode::Off);
}

// Raises Connecting and starts the watch before touching the socket. An attempt that fails at once
// therefore reports its error after Connecting, and its Close has the last word on the timer.
void EOSOSC::Connect() {
    lists_.Clear();
    StopSynchronisation();
    watch_ = ConnectionWatch{};
    ForgetUserNamed();
    watch_.connecting = true;
    watch_.startTicks = platform::Clock::Ticks();
    lastReplyTicks_ = watch_.startTicks;
    Connecting();
    WatchTimer->SetRunMode(platform::Timer::Mode::Multiple);
    // A port that cannot be used fails at once, through Event_Error, which stops the watch.
    OSCTCPSocket::Connect();
}

void EOSOSC::Event_Connected() {
    lists_.Clear();
    StopSynchronisation();
    // The first requests go out now: the console's silence counts from here.
    watch_ = ConnectionWatch{};
    ForgetUserNamed();
    watch_.startTicks = platform::Clock::Ticks();
    // The counter's present value is the baseline: only bytes read after this point make the
    // console count as heard.
    watch_.bytesSeen = BytesRead();
    lastReplyTicks_ = watch_.startTicks;
    SetKeepAlive(kKeepAliveIdleSeconds, kKeepAliveIntervalSeconds, kKeepAliveProbes);
    WatchTimer->SetRunMode(platform::Timer::Mode::Multiple);
    if (Connected()) return;
    Synchronize();
}

// Closes first, so handlers of Error and Disconnected find the link already down, and a new
// attempt started from one of them is not torn down by this Close.
void EOSOSC::Event_Error(int code) {
    Close();
    Error(code);
    Disconnected();
}

// Handlers can run in here: StopSynchronisation reports a progress of 0 if a pass was open or
// requests were still queued.
void EOSOSC::Close() {
    OSCTCPSocket::Close();
    lists_.Clear();
    StopSynchronisation();
    WatchTimer->SetRunMode(platform::Timer::Mode::Off);
    watch_ = ConnectionWatch{};
    ForgetUserNamed();
}

// Used by the watch and by the index reply timer, so both measure silence from the same
// lastReplyTicks_. That time never moves back and a read never sets it past now: with 100 stored,
// a read at 160 and now at 150, it becomes 150.
void EOSOSC::NoteBytesRead(double now) {
    const std::uint64_t read = BytesRead();
    if (read != watch_.bytesSeen) {
        watch_.bytesSeen = read;
        watch_.heard = true;
        watch_.pingSent = false;
        // Silence counts from the read itself, not from when the watch came to look.
        lastReplyTicks_ = std::max(lastReplyTicks_, std::min(LastReadTicks(), now));
    }
    // Bytes the event loop has not read yet (it was busy) are the console talking, not silence.
    if (BytesWaiting() > 0) {
        watch_.heard = true;
        watch_.pingSent = false;
        lastReplyTicks_ = now;
    }
}

// Takes the stages in order: connecting, down, not yet heard, listening, waiting after a ping.
// There are 60 ticks a second, so 5000 ms is 300: if the last byte came at tick 1000, the ping
// goes out at the first look from 1300 on, and 300 more silent ticks close the link as lost.
void EOSOSC::Watch() {
    const double now = platform::Clock::Ticks();
    if (watch_.connecting) {
        // Connected is on its way when the socket is up; only an attempt still under way
        // gives up.
        if (!IsConnected() && now - watch_.startTicks >= TicksFor(kConnectTimeoutMs))
            Event_Error(platform::TcpSocket::kLostConnection);
        return;
    }
    if (!IsConnected()) {
        WatchTimer->SetRunMode(platform::Timer::Mode::Off);
        return;
    }
    NoteBytesRead(now);
    // Until something has been read no ping is sent and the link is not given up, only reported
    // through NoReply.
    if (!watch_.heard) {
        if (!watch_.noReplyReported && now - watch_.startTicks >= TicksFor(kNoReplyTimeoutMs)) {
            watch_.noReplyReported = true;
            NoReply();
        }
        return;
    }
    if (!watch_.pingSent) {
        if (now - lastReplyTicks_ >= TicksFor(kSilenceBeforePingMs)) {
            watch_.pingSent = true;
            watch_.pingTicks = now;
            ObrelOSC::SendOSCMethod(this, "/eos/ping", {});
        }
        return;
    }
    // Measured from the ping, not from the last read. Bytes of any kind read since then have
    // cleared pingSent in NoteBytesRead, so this point is reached only in unbroken silence.
    if (now - watch_.pingTicks >= TicksFor(kSilenceAfterPingMs))
        Event_Error(platform::TcpSocket::kLostConnection);
}

void EOSOSC::InvokeMethod(const std::string& address, const Parameters& parameters,
                          const std::string& remoteAddress, std::int64_t port,
                          ObrelOSC::OSCSocket* socket) {
    // Must come before the handlers run. When a message names user 2, HandleUser stores 2 in
    // userNamed_; the next message finds it in userNamedBefore_, and the one after that finds
    // nothing unless a user was named again.
    userNamedBefore_ = std::exchange(userNamed_, std::nullopt);
    OSCTCPSocket::InvokeMethod(address, parameters, remoteAddress, port, socket);
}

void EOSOSC::ForgetUserNamed() {
    userNamed_.reset();
    userNamedBefore_.reset();
}

void EOSOSC::Event_MethodInvoked(const std::string& address, const Parameters& parameters,
                                 const std::string& /*remoteAddress*/, std::int64_t /*port*/) {
    if (!watch_.firstReplySeen) {
        watch_.firstReplySeen = true;
        FirstReply();
    }
    ConsoleAddress fields(address);
    if (fields.FieldIs(2, "Zevrin")) {
        // The owner takes the commands it knows; the rest go to the application's command set.
        if (!ZevrinCommand(address, parameters)) HandleZevrinCommand(address, parameters);
        return;
    }
    if (!fields.FieldIs(2, "eos") || !fields.FieldIs(3, "out")) return;
    if (!lists_.IsListPacket(fields)) {
        Dispatch(fields, parameters);
        return;
    }
    std::size_t packetBytes = 0;
    for (const auto& parameter : parameters) packetBytes += parameter.RawDataBytes().size();
    // For a list of 40, a packet ending in list/0/40 with 25 arguments yields nothing yet;
    // list/25/40 with the other 15 completes it, and all 40 are dispatched once under the first
    // packet's address.
    auto whole = lists_.Take(fields, parameters, packetBytes);
    if (!whole) return;
    Dispatch(ConsoleAddress(std::move(whole->address)), whole->parameters);
}

void EOSOSC::Dispatch(const ConsoleAddress& address, const Parameters& parameters) {
    if (address.FieldIs(4, "show")) {
        HandleShow(address, parameters);
    } else if (address.FieldIs(4, "user")) {
        HandleUser(address, parameters);
    } else if (address.FieldIs(4, "event")) {
        HandleEvent(address, parameters);
    } else if (address.FieldIs(4, "active")) {
        HandleActive(address, parameters);
    } else if (address.FieldIs(4, "get")) {
        HandleGet(address, parameters);
    } else if (address.FieldIs(4, "notify")) {
        HandleNotify(address, parameters);
    }
}

void EOSOSC::HandleShow(const ConsoleAddress& address, const Parameters& parameters) {
    if (!address.FieldIs(5, "name") || !HasArguments(parameters)) return;
    if (!ShowName.HasHandler()) return;
    ShowName(parameters[0].StringValue());
}

void EOSOSC::HandleUser(const ConsoleAddress& address, const Parameters& parameters) {
    if (address.FieldCount() == 4 && HasArguments(parameters)) {
        const int user = parameters[0].Int32Value();
        // Stored even without a UserID handler, because handlers of the next message read it
        // through UserNamedJustBefore.
        userNamed_ = user;
        if (UserID.HasHandler()) UserID(user);
        return;
    }
    if (!address.FieldIs(6, "cmd") || !HasArguments(parameters)) return;
    if (!CommandLine.HasHandler()) return;
    std::optional<int> user = IntegerField(address, 5);
    if (!user) return;
    CommandLine(*user, parameters[0].StringValue());
}

void EOSOSC::HandleEvent(const ConsoleAddress& address, const Parameters& parameters) {
    if (address.FieldIs(5, "state")) {
        if (!HasArguments(parameters)) return;
        std::int32_t state = parameters[0].Int32Value();
        if (state == 1) {
            StateLive();
        } else if (state == 0) {
            StateBlind();
        }
    } else if (address.FieldIs(5, "macro")) {
        std::optional<double> macro = NumberField(address, 6);
        if (!macro || !(*macro > 0)) return;
        std::optional<int> number = TruncatedInt32(*macro);
        if (number && Macro.HasHandler()) Macro(*number);
    } else if (address.FieldIs(5, "cue")) {
        // The console also reports a cue being stopped (".../stop"); only a fire is a fired cue.
        if (address.FieldCount() != 7 && !address.FieldIs(8, "fire")) return;
        // In /eos/out/event/cue/1/5.5/fire, field 6 is the list and field 7 the cue. The list is
        // truncated to an integer while the cue keeps its decimals.
        std::optional<double> list = NumberField(address, 6);
        if (!list || !(*list > 0)) return;
        std::optional<double> cue = NumberField(address, 7);
        if (!cue || !(*cue > 0)) return;
        std::optional<int> listNumber = TruncatedInt32(*list);
        if (listNumber && Cue.HasHandler()) Cue(*listNumber, *cue);
    } else if (address.FieldIs(5, "show")) {
        // A loaded or cleared show is a new show: nothing of the old one may label what fires
        // before the new one is learnt.
        if (address.FieldIs(6, "loaded") || address.FieldIs(6, "cleared")) {
            // Stopping comes first: the pass holds plain pointers to records that ForgetShow
            // releases, and Synchronize would otherwise join the open pass instead of starting a
            // new one. ShowChanged comes last, when the tables are empty and the new requests have
            // been made.
            StopSynchronisation();
            ForgetShow();
            Synchronize();
            ShowChanged();
        }
    }
}

// Handles three address lengths: five fields carry only progress, six ending in "text" carry the
// cue's text, and seven, as in /eos/out/active/cue/1/5, name list and cue.
void EOSOSC::HandleActive(const ConsoleAddress& address, const Parameters& parameters) {
    if (address.FieldCount() > 6) {
        std::optional<double> list = NumberField(address, 6);
        std::optional<double> cue = NumberField(address, 7);
        if (list && cue) {
            // Only list 1 sets the active cue, and a repeat of the same number raises no change,
            // though ActiveCueNumber below is still raised for each progress update.
            if (*list == 1 && *cue != activeCueNumber_) {
                activeCueNumber_ = *cue;
                ActiveCueChanged(activeCueNumber_);
            }
            std::optional<int> listNumber = TruncatedInt32(*list);
            if (listNumber && ActiveCueNumber.HasHandler()) {
                std::optional<float> progress;
                if (HasArguments(parameters)) progress = ProgressArgument(parameters[0]);
                // A missing or non-finite progress becomes 0 here because list and cue are still
                // worth reporting; the progress-only form below raises nothing in that case.
                ActiveCueNumber(*listNumber, *cue, progress.value_or(0.0f));
            }
        }
    }
    if (!address.FieldIs(5, "cue") || !HasArguments(parameters)) return;
    if (address.FieldCount() == 5) {
        if (!ActiveCueProgress.HasHandler()) return;
        std::optional<float> progress = ProgressArgument(parameters[0]);
        if (progress) ActiveCueProgress(*progress);
        return;
    }
    if (address.FieldIs(6, "text") && ActiveCueText.HasHandler()) {
        ActiveCueText(parameters[0].StringValue());
    }
}
