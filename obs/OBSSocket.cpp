/*
 * Runs the link to OBS over its WebSocket: it answers the Hello, follows the recording's state,
 * passes on recording commands and fills text sources from named variables. Nearly all state
 * belongs to one connection and sits in conn_, which is replaced whole when a connection begins or
 * ends; the timers, the text variables and the last failure's reason outlive it. Commands made
 * before OBS has identified the link are held and go out afterwards. Chapters and text updates
 * wait in queues that SendWaiting empties only as fast as OBS answers, and each answer, queued
 * item or timer tick calls it again.
 */
#include "obs/OBSSocket.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/Text.h"
#include "prefs/Preferences.h"

namespace {

using OBSProtocol::RecordState;
using platform::Json;

}  // namespace

// Sets the handlers and every timer's period and action once. The timers are started elsewhere, as
// the connection reaches the state they watch, and each action checks conn_ again because that
// state may have changed by the time it fires.
OBSSocket::OBSSocket() {
    Connected.Set([this] { Event_Connected(); });
    DataAvailable.Set([this](const ModWebSocket::Payload& data) { Event_DataAvailable(data); });
    Disconnected.Set([this] { Event_Disconnected(); });
    // Only kept, so that a link that ends can say why.
    Error.Set([this](const std::string& message) { conn_.lastError = message; });
    PongReceived.Set([this](const ModWebSocket::Payload&) { SomethingArrived(); });

    // Covers the time from the WebSocket's opening to OBS's Identified. Event_Connected starts it
    // and HandleIdentified stops it, so an OBS that never sends its Hello is given up as well.
    identifyTimer_.SetPeriod(kIdentifyTimeoutMs);
    identifyTimer_.Action.Set([this] {
        if (conn_.webSocketConnected && !conn_.identified)
            EndConnection(Ending::Refused, "OBS did not identify the connection in time.");
    });
    pingTimer_.SetPeriod(kPingAfterMs);
    pingTimer_.Action.Set([this] {
        if (conn_.identified) Ping("");
    });
    // VersionKnown is also called when GetVersion is answered or fails. This third way to it keeps
    // a lost answer from holding up what waits for the version.
    versionWaitTimer_.SetPeriod(kVersionWaitMs);
    versionWaitTimer_.Action.Set([this] {
        if (conn_.versionAsked) VersionKnown();
    });
    // An input OBS has announced may be absent from the list asked for at once. This asks again
    // while ReadInputList still misses one.
    inputListRetryTimer_.SetPeriod(kInputListRetryMs);
    inputListRetryTimer_.Action.Set([this] {
        if (conn_.identified && !conn_.madeInputs.empty()) GetInputList();
    });
    // A lag can be learned only against a known first frame, so this needs a start that was seen
    // and its grid. Only one reading runs at a time, and a running one is left alone.
    recordLagTimer_.SetPeriod(kRecordLagAfterMs);
    recordLagTimer_.Action.Set([this] {
        if (conn_.identified && conn_.recordStartSeenSeconds && conn_.recordGrid && !conn_.reading)
            StartReading(ReadingPurpose::Learning);
    });
    // Tries again for a grid that an earlier reading did not give. A recording seen from its start
    // and one joined late need different readings, so the purpose is chosen from what conn_ knows
    // now.
    gridRetryTimer_.SetPeriod(kGridRetryMs);
    gridRetryTimer_.Action.Set([this] {
        if (!conn_.identified || conn_.reading) return;
        if (conn_.recordStartSeenSeconds && !conn_.recordGrid)
            StartReading(ReadingPurpose::AfterStart);
        else if (conn_.joinedWithoutGrid)
            StartReading(ReadingPurpose::JoinedGrid);
    });
    // Ends a reading with whatever answers have come, so that a lost answer cannot keep
    // conn_.reading set and block the readings after it.
    readingDeadlineTimer_.SetPeriod(kReadingDeadlineMs);
    readingDeadlineTimer_.Action.Set([this] {
        if (conn_.reading) FinishReading();
    });
    // An empty id means that no such question is out. A new round waits until both are empty, so a
    // slow OBS never has more than one round to answer.
    recordCountTimer_.SetPeriod(kRecordCountAskEveryMs);
    recordCountTimer_.Action.Set([this] {
        if (conn_.reading && conn_.reading->statsId.empty() && conn_.reading->countId.empty())
            AskRound();
    });
    waitingSendTimer_.SetPeriod(kTextUpdateTickMs);
    waitingSendTimer_.Action.Set([this] { SendWaiting(); });

    for (const char* name :
         {"CueLabel", "CueNotes", "CueProgress", "CueTime", "CueTimeCode", "CueNumber", "CueList",
          "CueText", "Cue", "ShowName", "CommandLine", "TimeCode", "TimeCodeStatus"})
        textVariables_.Assign(name, " ");
    // Gives each variable whose name starts with "Cue" a partner: CueLabel gets PreviousCueLabel,
    // while ShowName and TimeCode get none. Nothing is sent, as no link is identified yet.
    CopyCueVariablesToPrevious();

    SendStallTimeoutMs = kSilenceTimeoutMs;
    // A healthy but idle OBS is kept by the pings, whose pongs count as arrivals. The ping period
    // must therefore stay shorter than this one.
    silenceTimer_.SetPeriod(kSilenceTimeoutMs);
    silenceTimer_.Action.Set([this] {
        if (conn_.identified) EndConnection(Ending::Lost, "OBS stopped answering.");
    });
}

OBSSocket::~OBSSocket() {
    // The base class's teardown must not call back into a half-destroyed link.
    Connected.Clear();
    DataAvailable.Clear();
    Disconnected.Clear();
    Error.Clear();
    PongReceived.Clear();
    // The pending call holds this object's pointer and would otherwise run after the object is
    // gone.
    textTurnEnd_.Cancel();
}

void OBSSocket::Connect(const std::string& url) {
    // A connection still open ends inside Connect, with its own state.
    conn_.connecting = false;
    WebSocket::Connect(url);
    // Reset only after the call above, so that Event_Disconnected of the old connection still
    // reads its own ending and reason. The reset also drops the old connection's held requests,
    // queues and once-only notices.
    conn_ = Connection{};
    conn_.connecting = true;
    // Cleared this late because the ending of the old connection may just have written a reason
    // here.
    failureReason_.clear();
    // The moment in microseconds tells runs apart; never the same for two connections of one.
    lastRecordLink_ = std::max(platform::Clock::NowUtcNanoseconds() / 1000, lastRecordLink_ + 1);
    // If the clock was set back, the last number plus one wins: after 5000, a clock at 4200 gives
    // 5001.
    conn_.recordLink = lastRecordLink_;
}

// The link shows as connected from here, though OBS has not identified it yet. Until then Request
// holds commands instead of sending them.
void OBSSocket::Event_Connected() {
    conn_.webSocketConnected = true;
    ShowConnected();
    // OBS speaks first: Identify answers its Hello.
    identifyTimer_.SetRunMode(platform::Timer::Mode::Single);
}

void OBSSocket::ShowConnected() {
    StateChanged(OBSLinkState::Connected);
    StripChanged("OBS Connected", EOS::ConsoleState::Connected);
}

void OBSSocket::Event_DataAvailable(const ModWebSocket::Payload& data) {
    // Called before the message is read, so one the codec rejects still counts as a sign that OBS
    // is alive.
    SomethingArrived();
    // A message the codec rejects is dropped. An error of our own handling is reported and ends
    // the handling of that message only: the link goes on.
    if (auto message = OBSProtocol::ReadMessage(data.Bytes))
        platform::Guard([&] { HandleMessage(*message); });
}

void OBSSocket::HandleMessage(const OBSProtocol::Message& message) {
    switch (message.Op) {
        case OBSProtocol::kHello:
            HandleHello(message);
            break;
        case OBSProtocol::kIdentified:
            HandleIdentified();
            break;
        case OBSProtocol::kEvent:
            EventReceived(message.EventType, message.EventData, message.HasEventData);
            break;
        case OBSProtocol::kRequestResponse:
            RequestResponseReceived(message);
            break;
        default:
            break;
    }
}

void OBSSocket::HandleHello(const OBSProtocol::Message& message) {
    // Only the first Hello of a connection is answered.
    if (conn_.identifySent || !conn_.webSocketConnected) return;
    std::optional<std::string> authentication;
    // A password is used only if the Hello carries a challenge; without one, Identify goes out
    // with no authentication even when a password is set.
    if (message.Authentication) {
        if (password_.empty()) {
            EndConnection(Ending::AuthFailed, "OBS asks for a password.");
            return;
        }
        authentication = OBSProtocol::AuthenticationString(password_, message.Authentication->Salt,
                                                           message.Authentication->Challenge);
    }
    // Marked before the write, which may fail and end the connection: the mark would then land on
    // the fresh conn_ that replaced this one.
    conn_.identifySent = true;
    Write(ModWebSocket::Payload::Text(OBSProtocol::IdentifyText(authentication)));
}

void OBSSocket::HandleIdentified() {
    if (!conn_.webSocketConnected) return;
    // Should OBS send Identified again, the version and the running recording are not asked for a
    // second time, but the input list is.
    const bool first = !conn_.identified;
    conn_.identified = true;
    identifyTimer_.SetRunMode(platform::Timer::Mode::Off);
    // The call made as this message arrived did nothing, because the link was not identified yet.
    // This one starts the ping and silence timers.
    SomethingArrived();
    if (first) {
        conn_.textUpdates.Clear();
        // OBS tells nothing of a recording already running when a client identifies. Its
        // version first: how its count of a running recording lags depends on it.
        conn_.versionAsked = Send("GetVersion", nullptr);
        StartReading(ReadingPurpose::Joined);
    }
    GetInputList();
    // Moved out before the loop, since a failed write may end the connection and replace conn_,
    // which would destroy the list being walked.
    auto held = std::move(conn_.heldRequests);
    conn_.heldRequests.clear();
    // Recording requests go in the order they were made, ahead of the chapters.
    for (auto& [type, data] : held) {
        // The connection ended during an earlier send, so the remaining requests are dropped with
        // it.
        if (!conn_.identified) return;
        SendOrQueue(type, data ? &*data : nullptr);
    }
    SendWaiting();
}

// Relies on SetRunMode starting the period afresh: the silence timer then fires only after a full
// period in which nothing came.
void OBSSocket::SomethingArrived() {
    if (!conn_.identified) return;
    pingTimer_.SetRunMode(platform::Timer::Mode::Multiple);
    silenceTimer_.SetRunMode(platform::Timer::Mode::Single);
}

void OBSSocket::EventReceived(const std::string& eventType, const platform::Json& eventData,
                              bool hasEventData) {
    const std::string type = platform::LowerAscii(eventType);
    // Tested before the check for event data, as it needs none. The socket is still open here;
    // Event_Disconnected does the same work again when it closes, and SetRecordingFile then finds
    // nothing to change.
    if (type == "exitstarted") {
        // A quitting OBS sends no STOPPED before it goes.
        RecordingEnded();
        ShowDown("OBS Disconnected");
        return;
    }
    if (!hasEventData) return;
    if (type == "recordstatechanged") {
        bool ignored = false;
        if (auto change = OBSProtocol::ReadRecordStateChanged(eventData, ignored)) {
            // A passing state leaves the recording's state as it was, but a step it carries is
            // still reported. When both apply, the state is changed first, so whoever hears of the
            // step finds it up to date.
            if (!change->Passing) ApplyRecordState(change->State, &change->OutputPath);
            if (change->Step) ReportRecordStateChange(*change->Step, change->OutputPath);
        }
    } else if (type == "inputcreated" || type == "inputremoved" || type == "inputnamechanged") {
        const std::string made = InputAddress(eventData);
        if (type == "inputcreated" && !made.empty() && conn_.madeInputs.size() < kMostMadeInputs) {
            conn_.madeInputs.insert(made);
            // A newly made input gets the full number of retries, even if earlier ones have used
            // some up.
            conn_.inputListRetries = 0;
        } else if (type == "inputremoved") {
            conn_.madeInputs.erase(made);
        }
        // The event itself changes no source. The whole list is asked for again, and ReadInputList
        // replaces the old one.
        GetInputList();
    }
}

// Called with a path from OBS's events; the path is null when the state comes from a record
// status. A paused recording counts as active.
void OBSSocket::ApplyRecordState(RecordState state, const std::string* outputPath) {
    outputActive_ = state != RecordState::Stopped;
    // OBS names the file as a recording starts and stops; a pause or resume names none.
    const bool named = outputPath && !outputPath->empty();
    // Unlike recordingFile_, this keeps the last named path after the recording has stopped.
    if (named) outputPath_ = *outputPath;
    // A record status names no file: a recording joined late keeps none.
    std::string recordingFile = recordingFile_;
    if (!outputActive_) {
        recordingFile.clear();
    } else if (named) {
        recordingFile = *outputPath;
    }
    switch (state) {
        case RecordState::Recording:
            StateChanged(OBSLinkState::Recording);
            StripChanged("OBS RECORDING", EOS::ConsoleState::Recording);
            break;
        case RecordState::Paused:
            StateChanged(OBSLinkState::Paused);
            StripChanged("OBS PAUSED", EOS::ConsoleState::Recording);
            break;
        case RecordState::Stopped:
            StateChanged(OBSLinkState::Stopped);
            StripChanged("OBS Connected", EOS::ConsoleState::Connected);
            StopRecordingPromptClosing();
            break;
    }
    // The state is told before the file, here as in RecordingEnded, so a handler of the file's
    // change finds the link's state already settled.
    RecordingChanged(outputActive_);
    SetRecordingFile(std::move(recordingFile));
}

void OBSSocket::SetRecordingFile(std::string file) {
    // Handlers hear only of real changes, so callers may set the same file, or none, as often as
    // they like.
    if (file == recordingFile_) return;
    recordingFile_ = std::move(file);
    RecordingFileChanged(recordingFile_);
}

void OBSSocket::RequestResponseReceived(const OBSProtocol::Message& message) {
    // Forgetting the request first frees its place, so the SendWaiting below can fill it at once.
    ForgetUnanswered(message.RequestId);
    HandleResponse(message);
    SendWaiting();
}

void OBSSocket::ForgetUnanswered(const std::string& requestId) {
    auto& unanswered = conn_.unanswered;
    // Searches the whole queue because answers need not come in the order of the questions. Only
    // chapters and text updates are noted there, so for other requests nothing is found.
    const auto found = std::find_if(unanswered.begin(), unanswered.end(),
                                    [&](const auto& sent) { return sent.first == requestId; });
    if (found != unanswered.end()) unanswered.erase(found);
}

// Answers to text updates and to a reading's questions are picked out by id before success is
// looked at, so their failures reach their own handling too. The rest are told apart by request
// type.
void OBSSocket::HandleResponse(const OBSProtocol::Message& message) {
    if (conn_.textUpdates.IsUpdate(message.RequestId)) {
        // Failed or not, OBS is done with it.
        conn_.textUpdates.Answered(message.RequestId);
        return;
    }
    // The test for an empty id matters: a question that is not out has an empty id, and an answer
    // without one would match it.
    if (conn_.reading && !message.RequestId.empty() &&
        (message.RequestId == conn_.reading->videoId ||
         message.RequestId == conn_.reading->statsId ||
         message.RequestId == conn_.reading->countId)) {
        ReadingAnswered(message);
        return;
    }
    if (!message.RequestSucceeded) {
        if (message.RequestType == "GetVersion") VersionKnown();
        // The insert does two things: it lets the notice be said only once per connection, and it
        // makes Send refuse that type from then on.
        if (message.RequestStatusCode == OBSProtocol::kUnknownRequestType &&
            (message.RequestType == "CreateRecordChapter" ||
             message.RequestType == "SplitRecordFile") &&
            conn_.unknownRequestTypes.insert(message.RequestType).second) {
            SayNotice(message.RequestType == "CreateRecordChapter"
                          ? "This OBS cannot create chapters: it needs a newer OBS"
                          : "This OBS cannot split recording files: it needs a newer OBS");
        }
        return;
    }
    if (platform::LowerAscii(message.RequestType) == "getinputlist" && message.ResponseData) {
        // When several lists were asked for in a row, only the answer to the newest is read, so an
        // older one cannot bring back sources that have gone.
        if (message.RequestId == conn_.newestInputList) ReadInputList(*message.ResponseData);
        return;
    }
    if (message.RequestType == "GetVersion" && message.ResponseData) {
        const Json& data = *message.ResponseData;
        if (data.is_object() && data.contains("obsVersion") && data["obsVersion"].is_string())
            conn_.obsVersion = data["obsVersion"].get<std::string>();
        // Called even when the answer held no usable version, so that what waits for it goes on.
        VersionKnown();
        return;
    }
}

void OBSSocket::GetInputList() {
    if (!conn_.identified) return;
    // Foretells the number Send will take: with requestCount_ at 41, the request goes out as 42.
    // Nothing may take a number between this line and Send.
    const std::uint64_t number = requestCount_ + 1;
    if (Send("GetInputList", nullptr)) conn_.newestInputList = OBSProtocol::RequestId(number);
    SendWaiting();
}

void OBSSocket::Request(const std::string& requestType, const platform::Json* requestData,
                        bool holdUntilIdentified) {
    // A request takes one of three ways: sent or queued when identified, held when a connection is
    // being made and the caller wants that, and otherwise dropped without a notice.
    if (conn_.identified) {
        SendOrQueue(requestType, requestData);
        SendWaiting();
        return;
    }
    // OBS closes a connection that sends anything but Identify before it is identified.
    if (!conn_.connecting || !holdUntilIdentified) return;
    if (conn_.heldRequests.size() >= kMaxHeldRequests) {
        if (!conn_.holdOverflowNoticed) {
            conn_.holdOverflowNoticed = true;
            SayNotice("OBS is not ready yet: recording commands beyond 64 were dropped");
        }
        return;
    }
    // The data is copied because the caller's may not outlive the call: CreateRecordChapter passes
    // the address of a local.
    conn_.heldRequests.emplace_back(
        requestType, requestData ? std::optional<Json>(*requestData) : std::optional<Json>());
}

void OBSSocket::SendOrQueue(const std::string& requestType, const platform::Json* requestData) {
    // Chapters are not written here. They join the queue that SendWaiting empties, so a caller
    // must see that it runs afterwards.
    if (requestType == "CreateRecordChapter") {
        conn_.waitingChapters.push_back(requestData ? *requestData : Json::object());
        return;
    }
    Send(requestType, requestData);
}

bool OBSSocket::Send(const std::string& requestType, const platform::Json* requestData) {
    // Returns before a number is taken. A write that fails below does use one up, so no two
    // requests share an id.
    if (conn_.unknownRequestTypes.count(requestType)) return false;
    if (!Write(ModWebSocket::Payload::Text(
            OBSProtocol::RequestText(requestType, requestData, ++requestCount_)))) {
        // If the failed write ended the connection, conn_ is already fresh and webSocketConnected
        // false. The notice is thus said only for a link that is open but refuses the request.
        if (conn_.webSocketConnected && !conn_.refusedRequestNoticed) {
            conn_.refusedRequestNoticed = true;
            SayNotice("OBS is not reading what Zevrin sends: requests were dropped");
        }
        return false;
    }
    return true;
}

// Counts chapters held before identification together with those queued after it, so one limit
// covers both.
std::size_t OBSSocket::WaitingChapters() const {
    const auto held = std::count_if(conn_.heldRequests.begin(), conn_.heldRequests.end(),
                                    [](const auto& r) { return r.first == "CreateRecordChapter"; });
    return conn_.waitingChapters.size() + static_cast<std::size_t>(held);
}

void OBSSocket::StartRecord() { Request("StartRecord", nullptr, true); }
void OBSSocket::StopRecord() { Request("StopRecord", nullptr, true); }
void OBSSocket::PauseRecord() { Request("PauseRecord", nullptr, true); }
void OBSSocket::ResumeRecord() { Request("ResumeRecord", nullptr, true); }
void OBSSocket::SplitRecording() { Request("SplitRecordFile", nullptr, true); }
void OBSSocket::ToggleRecord() { Request("ToggleRecord", nullptr, true); }

void OBSSocket::CreateRecordChapter(const std::string& name) {
    // A burst of chapters at a slow OBS keeps only a small backlog.
    if (WaitingChapters() >= kMaxWaitingChapters) {
        if (!conn_.chapterOverflowNoticed) {
            conn_.chapterOverflowNoticed = true;
            SayNotice("OBS is not keeping up: chapters beyond 16 waiting were dropped");
        }
        return;
    }
    // For example, with a limit of 4 bytes, "abcé" has 5: byte 4 is the second half of the "é", so
    // the length drops to 3 and "abc" is sent. A name within the limit is left whole.
    std::size_t length = std::min(name.size(), kMaxChapterNameBytes);
    // Cut before a continuation byte would split a character.
    while (length > 0 && length < name.size() &&
           (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    Json data = Json::object();
    data["chapterName"] = name.substr(0, length);
    Request("CreateRecordChapter", &data, true);
}

void OBSSocket::EndConnection(Ending ending, const std::string& reason) {
    // The ending and its reason are set before Close, so that Event_Disconnected finds them and
    // does not work out a cause from the close code.
    conn_.ending = ending;
    conn_.endingReason = reason;
    Close();
}

void OBSSocket::Event_Disconnected() {
    // Copied before conn_ is replaced below, which would lose both the ending and its reason.
    OBSProtocol::EndingOf ended{conn_.ending, conn_.endingReason};
    // Unless this side ended it and said why, what the WebSocket saw tells.
    if (ended.ending == Ending::None)
        ended = OBSProtocol::ReadEnding(
            {conn_.webSocketConnected, CloseCode(), CloseReason(), conn_.lastError});

    conn_ = Connection{};
    // The timers are not part of conn_, so the reset does not stop them. A timer added to the link
    // must be stopped here too.
    waitingSendTimer_.SetRunMode(platform::Timer::Mode::Off);
    identifyTimer_.SetRunMode(platform::Timer::Mode::Off);
    pingTimer_.SetRunMode(platform::Timer::Mode::Off);
    silenceTimer_.SetRunMode(platform::Timer::Mode::Off);
    recordLagTimer_.SetRunMode(platform::Timer::Mode::Off);
    recordCountTimer_.SetRunMode(platform::Timer::Mode::Off);
    versionWaitTimer_.SetRunMode(platform::Timer::Mode::Off);
    inputListRetryTimer_.SetRunMode(platform::Timer::Mode::Off);
    gridRetryTimer_.SetRunMode(platform::Timer::Mode::Off);
    readingDeadlineTimer_.SetRunMode(platform::Timer::Mode::Off);
    failureReason_ = ended.reason;

    // Nothing can stop the recording from here, so nothing should say it runs.
    RecordingEnded();
    // Comes after RecordingEnded, so the last state shown is the disconnected one with its cause.
    ShowDown(OBSProtocol::StripText(ended.ending));
}

void OBSSocket::ShowDown(const std::string& stripText) {
    StateChanged(OBSLinkState::Disconnected);
    StripChanged(stripText, EOS::ConsoleState::Disconnected);
}

void OBSSocket::RecordingEnded() {
    outputActive_ = false;
    StopRecordingPromptClosing();
    RecordingChanged(false);
    SetRecordingFile("");
}

void OBSSocket::SayNotice(const std::string& text) {
    if (Notice.HasHandler())
        Notice(text);
    else
        std::cerr << text << '\n';
}

void OBSSocket::TextVariable(const std::string& name, const std::string& value) {
    // Looked up before Assign so that a refused new name can be told from a known one. The notice
    // is said once in this object's life, not once per connection.
    const bool known = textVariables_.Find(name) != nullptr;
    if (!textVariables_.Assign(name, value)) {
        if (!known && !value.empty() && textVariables_.IsFull() && !variablesFullNoticed_) {
            variablesFullNoticed_ = true;
            SayNotice("OBS text variables are full: new names are dropped");
        }
        return;
    }
    // Before identification the input list that follows it rewrites every source.
    if (!conn_.identified) return;
    bool used = false;
    for (const auto& input : conn_.textInputs) {
        if (!OBSText::Uses(input.Template, name)) continue;
        // Replaces the source's waiting text: one handler sets a cue's label, scene and number in
        // turn, and a line holding one new value beside two old ones was never true.
        conn_.textUpdates.Want(input.Key, OBSText::Expand(input.Template, textVariables_));
        used = true;
    }
    // The first change opens a turn and later ones join it. A source using label, scene and
    // number, all set in one handler, is expanded three times but sent once, with the last text.
    if (!used || conn_.textTurnOpen) return;
    conn_.textTurnOpen = true;
    textTurnEnd_ = platform::CallLater(0, [this] {
        conn_.textTurnOpen = false;
        SendWaiting();
    });
}

void OBSSocket::CopyCueVariablesToPrevious() {
    for (const std::string& name : textVariables_.Names()) {
        // Names that begin with "Previous" fail this test, so no PreviousPrevious names arise.
        if (name.size() < 3 || platform::LowerAscii(name.substr(0, 3)) != "cue") continue;
        // Copied by value, because the assignment below changes the table this pointer leads into.
        // The whole method must run before the new cue's values are set, or the previous ones
        // would equal them.
        const std::string value = *textVariables_.Find(name);
        TextVariable("Previous" + name, value);
    }
}

void OBSSocket::UpdateTextInput(const std::string& key) {
    if (!conn_.identified) return;
    const OBSText::TextInput* input = nullptr;
    for (const auto& known : conn_.textInputs)
        if (known.Key == key) input = &known;
    // A key that is not in the newest input list is ignored.
    if (!input) return;
    conn_.textUpdates.Want(key, OBSText::Expand(input->Template, textVariables_));
    SendWaiting();
}

void OBSSocket::SendWaiting() {
    // An answer lost for good must not stop the rest for the connection's life.
    const double now = platform::Clock::Ticks();
    // The reference stays good even if a write ends the connection, since conn_ is assigned over
    // in place.
    auto& unanswered = conn_.unanswered;
    // The wait is turned into ticks of a sixtieth of a second: 1000 ms would be 60. Entries are
    // added in the order sent, so the front is the oldest and the loop can stop at the first that
    // is young enough.
    while (!unanswered.empty() && now - unanswered.front().second > kAnswerWaitMs * 60.0 / 1000) {
        conn_.textUpdates.Answered(unanswered.front().first);
        unanswered.pop_front();
    }
    // A slow OBS must not make the socket's buffer grow, nor hold a recording request behind a
    // queue, its own included: hand over only while the WebSocket queues nothing, the bytes on
    // their way are few, and OBS has answered all but a few.
    while (conn_.identified && UnsentMessages() == 0 &&
           UnsentBytes() + UnsentSystemBytes() < kMaxUnsentBytes &&
           unanswered.size() < kMostUnansweredWaitingRequests) {
        bool sent = false;
        // Chapters go ahead of text updates. Text also waits while a turn is open, but chapters do
        // not.
        if (!conn_.waitingChapters.empty()) {
            const Json data = std::move(conn_.waitingChapters.front());
            // Taken off the queue before the send, which may replace conn_. A chapter whose send
            // fails is not tried again.
            conn_.waitingChapters.pop_front();
            sent = Send("CreateRecordChapter", &data);
        } else if (conn_.textUpdates.HasWaiting() && !conn_.textTurnOpen) {
            sent = SendTextUpdate();
        } else {
            break;
        }
        // Noted only while the connection that sent it lasts: a failed write may have ended it.
        if (sent && conn_.identified)
            unanswered.emplace_back(OBSProtocol::RequestId(requestCount_), now);
    }
    // Text held back by an open turn does not keep the timer running, as the turn's end calls this
    // method itself.
    const bool waiting =
        conn_.identified &&
        (!conn_.waitingChapters.empty() || (conn_.textUpdates.HasWaiting() && !conn_.textTurnOpen));
    if (waiting && !waitingSendTimer_.IsRunning())
        waitingSendTimer_.SetRunMode(platform::Timer::Mode::Multiple);
    else if (!waiting)
        waitingSendTimer_.SetRunMode(platform::Timer::Mode::Off);
}

bool OBSSocket::SendTextUpdate() {
    // If the source is no longer in the list, the text taken here is dropped and false is
    // returned.
    auto [key, text] = conn_.textUpdates.TakeNext();
    for (const auto& input : conn_.textInputs) {
        if (input.Key != key || key.empty()) continue;
        // Copied out of the entry because the write may end the connection and destroy the list
        // that holds it.
        const bool byUuid = input.ByUuid;
        const std::uint64_t number = ++requestCount_;
        const std::string requestId = OBSProtocol::RequestId(number);
        // Noted before the write, which may end the connection and forget it all.
        conn_.textUpdates.Sent(key, requestId);
        // OBS 5.1 lists inputs without a UUID and refuses to be addressed by one.
        if (!Write(ModWebSocket::Payload::Text(
                OBSProtocol::SetTextRequestText(byUuid, key, text, number)))) {
            conn_.textUpdates.NotSent(key, requestId);
            return false;
        }
        return true;
    }
    return false;
}

// An input's address as OBS's events and lists give it: its UUID, or its name without one.
std::string OBSSocket::InputAddress(const platform::Json& input) {
    if (!input.is_object()) return {};
    // The UUID is preferred, and the name serves when the UUID is missing or empty. Events and
    // lists must go by this same rule, as ReadInputList matches them by plain equality.
    for (const char* field : {"inputUuid", "inputName"}) {
        auto found = input.find(field);
        if (found != input.end() && found->is_string() &&
            !found->get_ref<const std::string&>().empty())
            return found->get<std::string>();
    }
    return {};
}

void OBSSocket::ReadInputList(const platform::Json& responseData) {
    auto list = OBSText::ReadInputList(responseData);
    // An answer that cannot be read leaves the known sources and their waiting updates as they
    // were.
    if (!list) return;
    // Strikes off the announced inputs that this list holds. With A and B announced and only A
    // listed, B remains and the list is asked for again, up to the limit; after that the remaining
    // ones are forgotten.
    if (!conn_.madeInputs.empty()) {
        for (const Json& input : responseData.at("inputs"))
            conn_.madeInputs.erase(InputAddress(input));
        if (!conn_.madeInputs.empty() && ++conn_.inputListRetries <= kMostInputListRetries)
            inputListRetryTimer_.SetRunMode(platform::Timer::Mode::Single);
        else
            conn_.madeInputs.clear();
    }
    if (list->Truncated && !conn_.inputsTruncatedNoticed) {
        conn_.inputsTruncatedNoticed = true;
        SayNotice("OBS lists more than 1000 text sources for Zevrin: the rest are not filled");
    }
    conn_.textInputs = std::move(list->Inputs);
    // Updates for sources that are gone are dropped.
    conn_.textUpdates.DropSources([&](const std::string& key) {
        for (const auto& input : conn_.textInputs)
            if (input.Key == key) return false;
        return true;
    });
    // Every listed source is written again, not just new ones. This is how values set before
    // identification, or a changed template, reach OBS.
    for (const auto& input : conn_.textInputs) UpdateTextInput(input.Key);
}
