#pragma once
// The one client of OBS's remote-control protocol: identifies itself (with a password when OBS
// asks for one), sends the recording requests, raises its own state and OBS's record state for
// its owner to show in the Video menu, the OBS strip and the application's recording state, and
// keeps the link honest: requests wait for identification, a silent OBS is noticed, and a link
// that ends says why.
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "obs/OBSMessage.h"
#include "obs/OBSProtocol.h"
#include "obs/OBSRecordReading.h"
#include "obs/OBSTextSources.h"
#include "obs/OBSTextUpdates.h"
#include "platform/Event.h"
#include "platform/Json.h"
#include "platform/Timer.h"
#include "show/EOS.h"
#include "show/MovieTime.h"
#include "show/OBSRecordControl.h"
#include "websocket/WebSocket.h"

// The link's state as the Video menu's OBS items show it.
enum class OBSLinkState {
    Disconnected,
    // The WebSocket is open and OBS has not told its record state yet.
    Connected,
    Recording,
    Paused,
    Stopped,
};

class OBSSocket : public ModWebSocket::WebSocket, public OBSRecordControl {
public:
    OBSSocket();
    ~OBSSocket() override;

    // Something the user should know about the link that is not its state ("This OBS cannot
    // create chapters…"). With no handler it goes to standard error.
    platform::Event<void(const std::string& text)> Notice;
    // A change of OBS's record state, for the owner to log: its moment on our clock, the step,
    // the movie file when OBS named it and the connection it came on. A recording already
    // running when the link identifies is reported as started where its movie begins.
    platform::Event<void(const RecordMark& change)> RecordStateChanged;

    // What the link shows changes. Each change raises, in this order, StateChanged and
    // StripChanged; a record state OBS tells then raises StopRecordingPromptClosing when it is
    // Stopped and RecordingChanged, while a link that ends or an OBS that quits raises those
    // two first.
    platform::Event<void(OBSLinkState state)> StateChanged;
    // The OBS strip's text ("OBS Connected", "OBS RECORDING", "OBS Auth Failed"...) and state.
    platform::Event<void(const std::string& text, EOS::ConsoleState state)> StripChanged;
    // OBS stopped recording, or nothing can stop it from here any more: an open stop-recording
    // prompt has nothing left to ask.
    platform::Event<void()> StopRecordingPromptClosing;
    // Whether OBS records, a paused recording included: raised with every record state OBS
    // tells, changed or not, and with false when the link ends.
    platform::Event<void(bool recording)> RecordingChanged;
    // RecordingFile changed; raised after RecordingChanged.
    platform::Event<void(const std::string& file)> RecordingFileChanged;

    // Starts a connection; whatever belonged to the last one is forgotten.
    void Connect(const std::string& url);
    // The password OBS may ask for; kept only in memory.
    void SetPassword(std::string password) { password_ = std::move(password); }

    // Whether OBS records, a paused recording included, as OBS last said.
    bool OutputActive() const { return outputActive_; }
    // The recording file OBS last named.
    const std::string& OutputPath() const { return outputPath_; }
    // The file OBS records to, a paused recording included, as OBS named it when the recording
    // started: a path on OBS's own machine. Empty while OBS records nothing, once the link ends,
    // and for a recording already running when the link identified (OBS's record status names
    // no file).
    const std::string& RecordingFile() const { return recordingFile_; }
    // Why the last connection ended, as one sentence; empty after a normal end.
    const std::string& FailureReason() const { return failureReason_; }
    // Identified by OBS on the current connection.
    bool IsIdentified() const { return conn_.identified; }

    // OBSRecordControl
    void StartRecord() override;
    void StopRecord() override;
    void PauseRecord() override;
    void ResumeRecord() override;
    void SplitRecording() override;
    void CreateRecordChapter(const std::string& name) override;
    bool IsConnected() const override { return WebSocket::IsConnected(); }
    virtual void ToggleRecord();

    // Text sources. A changed value rewrites, once identified, every source whose template uses
    // the variable, as the turn of the loop ends: the changes of one turn reach each source in
    // one update. An equal value costs nothing.
    virtual void TextVariable(const std::string& name, const std::string& value);
    // Each variable whose name begins with "Cue" gets a "Previous" copy of its value.
    virtual void CopyCueVariablesToPrevious();
    // The variables as they stand, stored whether or not the link is connected.
    const OBSText::VariableStore& TextVariables() const { return textVariables_; }
    // Queues the source's expanded text; at most one update per source waits, and at most one
    // per source is sent and not yet answered.
    virtual void UpdateTextInput(const std::string& key);

    // Hands waiting chapters and text updates to the WebSocket while it keeps up.
    platform::Timer& WaitingSendTimer() { return waitingSendTimer_; }
    // Text updates not sent yet: waiting for the WebSocket to keep up, or for OBS to answer the
    // source's last update.
    std::size_t WaitingTextUpdates() const { return conn_.textUpdates.Waiting(); }
    // Text updates sent that OBS has not answered yet.
    std::size_t TextUpdatesInFlight() const { return conn_.textUpdates.InFlight(); }
    // Chapters and text updates sent that OBS has not answered yet, as far as they hold back
    // the rest.
    std::size_t WaitingRequestsUnanswered() const { return conn_.unanswered.size(); }

    // Runs out when OBS neither identifies the connection nor refuses it in time.
    platform::Timer& IdentifyTimer() { return identifyTimer_; }
    // Sends a Ping while identified and nothing has arrived for a while.
    platform::Timer& PingTimer() { return pingTimer_; }
    // Ends an identified link from which nothing at all has arrived for longer.
    platform::Timer& SilenceTimer() { return silenceTimer_; }
    // Asks OBS, a while after a recording it saw start and whose frame grid it read, how much the
    // recording holds, to learn how far OBS's count lags its first frame.
    platform::Timer& RecordLagTimer() { return recordLagTimer_; }
    // Spaces the rounds of one reading of OBS's counts.
    platform::Timer& RecordCountTimer() { return recordCountTimer_; }
    // Reads a recording's grid again after a reading that could not tell it, for a recording
    // seen from its start or joined late.
    platform::Timer& GridRetryTimer() { return gridRetryTimer_; }
    // Runs out when a record status waits for a version OBS does not give: the recording is
    // then dated as one of an unknown version.
    platform::Timer& VersionWaitTimer() { return versionWaitTimer_; }

    // How long before OBS's own count of a running recording its first frame was drawn, for a
    // version of OBS ("29.0.2"): what was learned on recordings seen from their start, else
    // what was measured for that major version, else 0.
    static double RecordStartLagSeconds(const std::string& obsVersion);
    // The frame grid of the recording OBS records now, as read after the start this link saw;
    // none before that reading ends, for a recording joined late, and once it stops.
    const std::optional<FrameGrid>& RecordGrid() const { return conn_.recordGrid; }
    // A reading of OBS's counts is under way.
    bool ReadingCounts() const { return conn_.reading.has_value(); }
    // The OBS version the link speaks to on this connection; empty until OBS has said.
    const std::string& OBSVersion() const { return conn_.obsVersion; }

    static constexpr int kIdentifyTimeoutMs = 10000;
    static constexpr int kPingAfterMs = 5000;
    static constexpr int kSilenceTimeoutMs = 15000;
    // How soon and how often the input list is asked again while it lacks an input OBS made.
    static constexpr int kInputListRetryMs = 100;
    static constexpr int kMostInputListRetries = 20;
    static constexpr std::size_t kMostMadeInputs = 64;
    static constexpr std::size_t kMaxHeldRequests = 64;
    // Waiting chapters and text updates are handed to the WebSocket only while fewer than this
    // many of them wait for OBS's answer (OBS answers every request), and while the bytes on
    // their way, in the socket and in the system's buffer, are fewer than kMaxUnsentBytes: a
    // recording request then waits behind at most this many of them, however much OBS's own
    // buffers would take.
    static constexpr std::size_t kMostUnansweredWaitingRequests = 2;
    static constexpr std::size_t kMaxUnsentBytes = 64 * 1024;
    // An answer that has not come in this long no longer holds the others back.
    static constexpr int kAnswerWaitMs = 5000;
    static constexpr int kTextUpdateTickMs = 20;
    // Late enough for OBS's count to have settled: its first second or two runs ahead.
    static constexpr int kRecordLagAfterMs = 5000;
    // A reading of OBS's counts asks for about half a second, a round of questions at a time,
    // each this long after the last (or as soon as the last is answered, when that took longer),
    // and at most kMostReadingRounds rounds: enough steps of OBS's frames to pin its ticks, and
    // answers that come soon after a step of its count.
    static constexpr int kReadingMs = 500;
    // A recording's first reading may find OBS too late at its ticks to tell them (OBS starting
    // its encoder, or any busy machine): it is read again this long after, a few times at most,
    // while it runs unpaused, whether the link saw it start or joined it.
    static constexpr int kGridRetryMs = 1000;
    static constexpr int kMostGridReadings = 3;
    static constexpr int kRecordCountAskEveryMs = 5;
    static constexpr int kMostReadingRounds = 128;
    // A reading whose answers stop coming ends this long after it began, with what it has, so
    // that an answer OBS never gives holds no later reading back.
    static constexpr int kReadingDeadlineMs = 2 * kAnswerWaitMs;
    static constexpr int kVersionWaitMs = 2000;
    static constexpr double kOBS29RecordStartLagSeconds = OBSStartLags::kOBS29Seconds;
    // Chapter requests waiting to be sent beyond this are dropped. Recording requests do not
    // wait behind them: they go ahead of waiting chapters and text updates.
    static constexpr std::size_t kMaxWaitingChapters = 16;
    static constexpr std::size_t kMaxChapterNameBytes = 1024;
    // Why the link ended when OBS left too much unread.
    static constexpr const char* kSendStalledReason = OBSProtocol::kSendStalledReason;

private:
    using Ending = OBSProtocol::Ending;

    void Event_Connected();
    void Event_DataAvailable(const ModWebSocket::Payload& data);
    void Event_Disconnected();
    void HandleMessage(const OBSProtocol::Message& message);
    void HandleHello(const OBSProtocol::Message& message);
    void HandleIdentified();
    void EventReceived(const std::string& eventType, const platform::Json& eventData,
                       bool hasEventData);
    void RequestResponseReceived(const OBSProtocol::Message& message);
    void GetInputList();
    // Sends a request once identified; recording requests made before that wait for it.
    void Request(const std::string& requestType, const platform::Json* requestData,
                 bool holdUntilIdentified);
    // Sends it at once, or queues it behind the chapters waiting, when it is one.
    void SendOrQueue(const std::string& requestType, const platform::Json* requestData);
    // False when the request was not handed to the WebSocket.
    bool Send(const std::string& requestType, const platform::Json* requestData);
    // Chapter requests held for identification or waiting for the WebSocket.
    std::size_t WaitingChapters() const;
    void ApplyRecordState(OBSProtocol::RecordState state, const std::string* outputPath);
    void ShowConnected();
    void ShowDown(const std::string& stripText);
    // Nothing can stop the recording from here any more.
    void RecordingEnded();
    void SetRecordingFile(std::string file);
    // Ends the connection from this side, with what the strip and FailureReason will say.
    void EndConnection(Ending ending, const std::string& reason);
    void SomethingArrived();
    void SayNotice(const std::string& text);
    void ReadInputList(const platform::Json& responseData);
    static std::string InputAddress(const platform::Json& input);
    // Hands waiting chapters, then text updates, to the WebSocket while it has nothing of its
    // own queued and the socket holds little: a recording request made meanwhile waits only
    // behind what the socket already holds.
    void SendWaiting();
    // False when the update was not written.
    bool SendTextUpdate();
    // The answer frees what its request held back.
    void ForgetUnanswered(const std::string& requestId);
    void HandleResponse(const OBSProtocol::Message& message);

    // A recording already running as the link identifies, as a reading of OBS's counts gives it.
    struct JoinedRecording {
        OBSProtocol::RecordState state = OBSProtocol::RecordState::Stopped;
        OBSRecordReading answers{0};
    };

    // Record-state changes for the owner's log.
    void ReportRecordStateChange(RecordStep step, const std::string& path);
    // Dates a recording joined late: by its frame grid where OBS's counts give it, else by OBS's
    // record count less the lag this OBS's count runs behind.
    void ReportRecordStatus(const JoinedRecording& joined);
    // The version's answer, or its failure, came: a record status held for it is reported.
    void VersionKnown();
    void ReportRecordStep(RecordStep step, double seconds, std::string path,
                          std::optional<FrameGrid> grid = std::nullopt);
    // Why a reading of OBS's counts is made.
    enum class ReadingPurpose {
        // A recording the link saw start: its frame grid.
        AfterStart,
        // A recording running as the link identifies: its state, where it began and its grid.
        Joined,
        // A recording joined whose first reading told no grid: its grid alone.
        JoinedGrid,
        // A while after a seen start: how far OBS's record count lags the first frame.
        Learning,
    };
    void StartReading(ReadingPurpose purpose);
    // Asks a round of the reading's questions; finishes the reading when none can go.
    void AskRound();
    void ReadingAnswered(const OBSProtocol::Message& message);
    // Ends the reading with the answers it has: reports the grid, dates the recording joined,
    // or learns the lag.
    void FinishReading();
    // Learns the lag of OBS's count from a reading after a seen start.
    void LearnRecordStartLag(double lagSeconds);

    std::string password_;
    bool outputActive_ = false;
    std::string outputPath_;
    std::string recordingFile_;
    std::string failureReason_;
    // Numbers the requests' ids: unique for the life of the link, so an answer names its request.
    std::uint64_t requestCount_ = 0;
    // The last connection's record link, so that the next one's differs.
    std::int64_t lastRecordLink_ = 0;

    // Everything that belongs to one connection: made fresh by Connect, dropped as it ends.
    struct Connection {
        bool connecting = false;
        bool webSocketConnected = false;
        bool identifySent = false;
        bool identified = false;
        bool holdOverflowNoticed = false;
        bool chapterOverflowNoticed = false;
        bool refusedRequestNoticed = false;
        bool inputsTruncatedNoticed = false;
        // Requests made before identification, in the order they were made.
        std::deque<std::pair<std::string, std::optional<platform::Json>>> heldRequests;
        // Chapter requests' data waiting for the WebSocket to keep up, oldest first.
        std::deque<platform::Json> waitingChapters;
        // Variables changed this turn of the loop: their sources' updates wait for the turn's
        // other changes, so each is written once with its whole line.
        bool textTurnOpen = false;
        // Chapters and text updates sent and not answered yet, oldest first: their request ids
        // and the ticks they went at.
        std::deque<std::pair<std::string, double>> unanswered;
        std::set<std::string> unknownRequestTypes;
        Ending ending = Ending::None;
        std::string endingReason;
        std::string lastError;
        // Tells this connection's record-state reports from those of the others, also across
        // runs.
        std::int64_t recordLink = 0;

        std::vector<OBSText::TextInput> textInputs;
        // The id of the input list asked last: OBS may answer requests out of order, and an
        // older list would undo what a newer one told.
        std::string newestInputList;
        // Inputs OBS told of making (their UUID, or name where it gives none) that no list has
        // shown yet: OBS tells of an input as it makes it, and a list asked at once may not hold
        // it. Asked again while one is missing, a few times at most.
        std::set<std::string> madeInputs;
        int inputListRetries = 0;
        OBSTextUpdates textUpdates;

        std::string obsVersion;
        // The reading of OBS's counts under way: begun on identification for a recording already
        // running, at a seen start for its frame grid, and a while after for the lag.
        struct Reading {
            Reading(ReadingPurpose purpose, double fromSeconds)
                : purpose(purpose), answers(fromSeconds) {}
            ReadingPurpose purpose;
            OBSRecordReading answers;
            // The questions asked and not answered yet, and when each went; empty between
            // rounds.
            std::string videoId, statsId, countId;
            double statsSentSeconds = 0;
            double countSentSeconds = 0;
            double firstRoundSeconds = 0;
            double roundSentSeconds = 0;
            int rounds = 0;
            // OBS refused the frame counts: the rounds ask for the record count alone.
            bool statsRefused = false;
            // A joined recording's first answer was shown.
            bool stateShown = false;
            // A step OBS told came before that answer: the answer shows OBS's state, newer than
            // the step's, and dates nothing.
            bool stepCameFirst = false;
        };
        std::optional<Reading> reading;
        // When the start of the present recording arrived, while no other step has come since,
        // and the recording's grid once read.
        std::optional<double> recordStartSeenSeconds;
        std::optional<FrameGrid> recordGrid;
        int gridReadings = 0;
        // A recording joined late, running unpaused, whose grid no reading has told yet.
        bool joinedWithoutGrid = false;
        // The version asked for on identification and not answered yet, and a recording joined
        // whose reading ended first.
        bool versionAsked = false;
        std::optional<JoinedRecording> joinedBeforeVersion;
    };
    Connection conn_;

    OBSText::VariableStore textVariables_;
    bool variablesFullNoticed_ = false;

    // The learning of OBS's start lags; what it holds back is kept across connections: each
    // recording gives one measurement.
    OBSStartLags startLags_;

    platform::Timer waitingSendTimer_;
    // Ends the turn's text changes once the handler that made them returns.
    platform::CallLaterHandle textTurnEnd_;
    platform::Timer identifyTimer_;
    platform::Timer pingTimer_;
    platform::Timer silenceTimer_;
    platform::Timer recordLagTimer_;
    platform::Timer recordCountTimer_;
    platform::Timer versionWaitTimer_;
    platform::Timer inputListRetryTimer_;
    platform::Timer gridRetryTimer_;
    platform::Timer readingDeadlineTimer_;
};
