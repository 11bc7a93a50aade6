#pragma once
// The program's link to an Eos-family lighting console: OSC over TCP. It turns the console's
// messages into events and into the show data's cue and target tables, and synchronises the
// show once per connection: count requests first, then one index request per item, paced by
// the sync timer at one per tick. When a synchronisation has had every answer, records it did
// not refresh are removed. Index requests address positions, so a cue list edited during a
// synchronisation leaves it unsettled: it removes nothing and one more synchronisation follows.
// A loaded or cleared show empties the tables at once.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "console/ConsoleAddress.h"
#include "console/ConsoleListAssembler.h"
#include "console/EOSSyncTimer.h"
#include "osc/OSCParameter.h"
#include "osc/OSCTCPSocket.h"
#include "platform/Event.h"

class EOSTarget;

class EOSOSC : public ObrelOSC::OSCTCPSocket {
public:
    using Parameters = std::vector<ObrelOSC::OSCParameter>;

    // A count reply above this is not a show the console could hold; it is refused.
    static constexpr std::int32_t kMaxCount = 100000;
    // A notification range "X-Y" naming more cues than this is refused.
    static constexpr std::int64_t kMaxCueRange = 10000;
    // SyncBuffer never holds more requests than a show could need.
    static constexpr std::size_t kMaxSyncRequests = 100000;
    // An index request still unanswered this long after it was sent and after the console's
    // last reply counts as answered, so every synchronisation ends (the console does not answer
    // an index past the end of a list that shrank meanwhile), while a slow console that keeps
    // answering finishes its pass.
    static constexpr int kIndexReplyTimeoutMs = 5000;
    // A count request unanswered this long after it was sent no longer holds the pass open.
    static constexpr int kCountReplyTimeoutMs = 5000;
    // Nothing at all from the console this long after the first requests: NoReply.
    static constexpr int kNoReplyTimeoutMs = 5000;
    // Once the console has answered: this long with nothing read sends a ping, and this long
    // again with nothing read closes the connection as lost.
    static constexpr int kSilenceBeforePingMs = 5000;
    static constexpr int kSilenceAfterPingMs = 5000;
    // A TCP connection not made in this time is given up like a refused one.
    static constexpr int kConnectTimeoutMs = 10000;
    // TCP keep-alive on the console's socket: a peer gone without a word is found by the
    // system too, even while the link has nothing to send.
    static constexpr int kKeepAliveIdleSeconds = 10;
    static constexpr int kKeepAliveIntervalSeconds = 2;
    static constexpr int kKeepAliveProbes = 3;
    // How often the link looks at what it still waits for.
    static constexpr int kWatchPeriodMs = 250;

    EOSOSC();
    ~EOSOSC() override;

    // The link's own events. Connected and Error hide the TCP socket's events of the same names,
    // which the link handles itself (Event_Connected, Event_Error).

    platform::Event<void(double cue)> ActiveCueChanged;
    platform::Event<void(int cueList, double cue, float progress)> ActiveCueNumber;
    platform::Event<void(float progress)> ActiveCueProgress;
    platform::Event<void(const std::string& text)> ActiveCueText;
    platform::Event<void(int user, const std::string& text)> CommandLine;
    // True: the handler did the follow-up; the link does not synchronise.
    platform::Event<bool()> Connected;
    // A connection attempt has begun.
    platform::Event<void()> Connecting;
    platform::Event<void(int cueList, double cue)> Cue;
    // A cue the console no longer has, once per cue number: its deletion reply, or the end of
    // a synchronisation that did not find it (a show loaded or cleared meanwhile included).
    platform::Event<void(double cue)> CueDeleted;
    platform::Event<void()> Disconnected;
    platform::Event<void(int code)> Error;
    platform::Event<void(int macro)> Macro;
    // The first message of a connection, before it is handled.
    platform::Event<void()> FirstReply;
    // Nothing at all came from the console in the time after the connection's first requests;
    // once per connection. The connection stays open.
    platform::Event<void()> NoReply;
    // The console loaded or cleared a show: what was active belongs to the old one.
    platform::Event<void()> ShowChanged;
    platform::Event<void(const std::string& name)> ShowName;
    platform::Event<void()> StateBlind;
    platform::Event<void()> StateLive;
    // The share of the current synchronisation's requests already answered, 0 to 1; raised as
    // requests are made and sent and as answers come. 0 when a synchronisation stops or starts
    // over.
    platform::Event<void(double share)> SyncProgress;
    // A synchronisation has its last answer in (or gave up waiting for it): the show data is
    // complete.
    platform::Event<void()> SyncFinished;
    // Every message whose field 2 is "Zevrin", first. False, or no handler: the link hands it
    // to the application's command set (HandleZevrinCommand).
    platform::Event<bool(const std::string& address, const Parameters& arguments)> ZevrinCommand;
    platform::Event<void(int user)> UserID;

    // While a message is handled: the user the message just before it named, when that was an
    // /eos/out/user of this connection; none after any other message, and for a connection's
    // first. A console answers in order and sends a user's current line right after naming that
    // user, so only a line that comes next can be that line resent.
    const std::optional<int>& UserNamedJustBefore() const { return userNamedBefore_; }

    // Requests waiting for the sync timer, oldest first.
    std::deque<std::string> SyncBuffer;
    // Requests of the current synchronisation, those already sent included.
    std::int64_t SyncSize = 0;
    std::unique_ptr<EOSSyncTimer> SyncTimer;
    // Looks for unanswered requests while a synchronisation waits for them.
    std::unique_ptr<platform::Timer> IndexReplyTimer;
    // While connected: the connection time-out, the console that never answers, and the
    // keep-alive of a console that fell silent.
    std::unique_ptr<platform::Timer> WatchTimer;

    void Event_Connected();
    void Event_Error(int code);
    // Every message of the console, whoever takes it, so that each knows what came just before.
    void InvokeMethod(const std::string& address, const Parameters& parameters,
                      const std::string& remoteAddress, std::int64_t port,
                      ObrelOSC::OSCSocket* socket) override;
    // The dispatcher: every console message that no method delegate took.
    void Event_MethodInvoked(const std::string& address, const Parameters& parameters,
                             const std::string& remoteAddress, std::int64_t port);

    // Starts a connection attempt (dropping any connection there is).
    void Connect();
    void AdjustSyncSize(std::int64_t delta);
    // Sends the seven count requests and the subscription.
    void Synchronize();
    // Closes the connection; nothing stays queued and the sync timer stops.
    void Close();

private:
    friend class EOSSyncTimer;

    // The kinds a synchronisation counts, in the order it asks for them.
    enum SyncKind {
        kCues,
        kIntensityPalettes,
        kFocusPalettes,
        kColorPalettes,
        kBeamPalettes,
        kPresets,
        kMacros,
        kSyncKindCount
    };

    struct SentCountRequest {
        SyncKind kind;
        double sentTicks;
    };

    struct SentIndexRequest {
        SyncKind kind;
        std::int32_t index;
        double sentTicks;
    };

    // What one synchronisation still waits for, and the records it has refreshed.
    struct SyncPass {
        bool active = false;
        bool mayPrune = true;
        // The cue list changed meanwhile: positions shifted, so another pass must follow.
        bool unsettled = false;
        std::array<int, kSyncKindCount> countRepliesAwaited{};
        std::array<std::map<std::int32_t, int>, kSyncKindCount> indexRepliesAwaited;
        std::deque<SentCountRequest> sentCountRequests;  // oldest first
        std::deque<SentIndexRequest> sentIndexRequests;  // oldest first
        std::unordered_set<const EOSTarget*> refreshed;
        // Index requests answered, or given up on, so far.
        std::int64_t settledRequests = 0;
    };

    void Dispatch(const ConsoleAddress& address, const Parameters& parameters);
    void HandleShow(const ConsoleAddress& address, const Parameters& parameters);
    void HandleUser(const ConsoleAddress& address, const Parameters& parameters);
    void HandleEvent(const ConsoleAddress& address, const Parameters& parameters);
    void HandleActive(const ConsoleAddress& address, const Parameters& parameters);
    void HandleGet(const ConsoleAddress& address, const Parameters& parameters);
    void HandleNotify(const ConsoleAddress& address, const Parameters& parameters);

    bool HandleCueDeletion(const ConsoleAddress& address, const Parameters& parameters);
    void HandleCueRecord(const ConsoleAddress& address, const Parameters& parameters);
    void HandleTargetReply(SyncKind kind, const ConsoleAddress& address,
                           const Parameters& parameters);
    void HandleCountReply(SyncKind kind, const Parameters& parameters);
    // Requests again every target a change notification names.
    void RequestNamed(const Parameters& parameters, const std::string& requestPrefix);
    // Empties the tables of a show that is gone; its cue numbers are reported deleted once a
    // synchronisation of the new show tells which it lacks.
    void ForgetShow();

    // The sync timer's tick.
    void SendNextSyncRequest();
    void StopSynchronisation();
    void ReportSyncProgress();
    void NoteIndexAnswered(SyncKind kind, const Parameters& parameters);
    void NoteIndexRequestSent(const std::string& request);
    void ExpireIndexRequests();
    void ExpireCountRequests(double now);
    void NoteCountAnswered(SyncKind kind);
    // The watch timer's tick.
    void Watch();
    // Takes note of bytes read from the socket since the last look.
    void NoteBytesRead(double now);
    // A new connection, or none: no message came before the next.
    void ForgetUserNamed();
    static double TicksFor(int ms) { return ms * 60.0 / 1000.0; }
    // The kind and index of a queued index request.
    static std::optional<std::pair<SyncKind, std::int32_t>> IndexRequestOf(
        const std::string& request);
    void FinishSynchronisationWhenComplete();
    void RemoveRecordsNotRefreshed(const std::unordered_set<const EOSTarget*>& refreshed);

    // What the watch timer knows of the current connection.
    struct ConnectionWatch {
        bool connecting = false;
        double startTicks = 0;  // the attempt, then the first requests
        bool heard = false;     // something was read on this connection
        bool noReplyReported = false;
        bool firstReplySeen = false;
        std::uint64_t bytesSeen = 0;
        double lastReadTicks = 0;
        bool pingSent = false;
        double pingTicks = 0;
    };

    double activeCueNumber_ = 0;
    ConnectionWatch watch_;
    // The user the message being handled names, and the one the message before it named.
    std::optional<int> userNamed_;
    std::optional<int> userNamedBefore_;
    // When the console last sent something on this connection; index requests wait this long.
    double lastReplyTicks_ = 0;
    ConsoleListAssembler<ObrelOSC::OSCParameter> lists_;
    SyncPass pass_;
    // Cue numbers of a show that was unloaded, not yet reported.
    std::set<double> forgottenCueNumbers_;
};
