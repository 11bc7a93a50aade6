#include "obs/OBSSocket.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/Text.h"
#include "prefs/Preferences.h"
#include "websocket/Handshake.h"

namespace {

using OBSProtocol::RecordState;
using platform::Json;

// WebSocket close codes: a normal end, a peer going away, and the range OBS keeps for its own
// refusals, one of which is a wrong password.
constexpr std::uint16_t kNormalClosure = 1000;
constexpr std::uint16_t kGoingAway = 1001;
constexpr std::uint16_t kFirstOBSRefusal = 4000;
constexpr std::uint16_t kLastOBSRefusal = 4999;
constexpr std::uint16_t kAuthenticationFailed = 4009;

// "4009: Authentication failed." or "4009" when OBS gave no reason.
std::string CodeAndReason(std::uint16_t code, const std::string& reason) {
    std::string text = std::to_string(code);
    if (!reason.empty()) text += ": " + reason;
    return text;
}

}  // namespace

OBSSocket::OBSSocket() {
    Connected.Set([this] { Event_Connected(); });
    DataAvailable.Set([this](const ModWebSocket::Payload& data) { Event_DataAvailable(data); });
    Disconnected.Set([this] { Event_Disconnected(); });
    // Only kept, so that a link that ends can say why.
    Error.Set([this](const std::string& message) { lastError_ = message; });
    PongReceived.Set([this](const ModWebSocket::Payload&) { SomethingArrived(); });

    identifyTimer_.SetPeriod(kIdentifyTimeoutMs);
    identifyTimer_.Action.Set([this] {
        if (webSocketConnected_ && !identified_)
            EndConnection(Ending::Refused, "OBS did not identify the connection in time.");
    });
    pingTimer_.SetPeriod(kPingAfterMs);
    pingTimer_.Action.Set([this] {
        if (identified_) Ping("");
    });
    recordLagTimer_.SetPeriod(kRecordLagAfterMs);
    recordLagTimer_.Action.Set([this] {
        if (!identified_ || !recordStartSeenSeconds_ || recordStatusAsked_) return;
        recordLagAsked_ = Send("GetRecordStatus", nullptr);
    });
    textUpdateTimer_.SetPeriod(kTextUpdateTickMs);
    textUpdateTimer_.Action.Set([this] { SendWaitingTextUpdates(); });

    for (const char* name :
         {"CueLabel", "CueNotes", "CueProgress", "CueTime", "CueTimeCode", "CueNumber", "CueList",
          "CueText", "Cue", "ShowName", "CommandLine", "TimeCode", "TimeCodeStatus"})
        textVariables_.Assign(name, " ");
    CopyCueVariablesToPrevious();

    SendStallTimeoutMs = kSilenceTimeoutMs;
    silenceTimer_.SetPeriod(kSilenceTimeoutMs);
    silenceTimer_.Action.Set([this] {
        if (identified_) EndConnection(Ending::Lost, "OBS stopped answering.");
    });
}

OBSSocket::~OBSSocket() {
    // The base class's teardown must not call back into a half-destroyed link.
    Connected.Clear();
    DataAvailable.Clear();
    Disconnected.Clear();
    Error.Clear();
    PongReceived.Clear();
}

void OBSSocket::Connect(const std::string& url) {
    connecting_ = false;
    WebSocket::Connect(url);
    connecting_ = true;
    webSocketConnected_ = false;
    identifySent_ = false;
    identified_ = false;
    holdOverflowNoticed_ = false;
    chapterOverflowNoticed_ = false;
    refusedRequestNoticed_ = false;
    queuedChapters_.clear();
    inputsTruncatedNoticed_ = false;
    heldRequests_.clear();
    ForgetTextUpdates();
    unknownRequestTypes_.clear();
    ending_ = Ending::None;
    endingReason_.clear();
    lastError_.clear();
    failureReason_.clear();
    // The moment in microseconds tells runs apart; never the same for two connections of one.
    recordLink_ = std::max(platform::Clock::NowUtcNanoseconds() / 1000, recordLink_ + 1);
}

void OBSSocket::Event_Connected() {
    webSocketConnected_ = true;
    ShowConnected();
    // OBS speaks first: Identify answers its Hello.
    identifyTimer_.SetRunMode(platform::Timer::Mode::Single);
}

void OBSSocket::ShowConnected() {
    StateChanged(OBSLinkState::Connected);
    StripChanged("OBS Connected", EOS::ConsoleState::Connected);
}

void OBSSocket::Event_DataAvailable(const ModWebSocket::Payload& data) {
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
    if (identifySent_ || !webSocketConnected_) return;
    std::optional<std::string> authentication;
    if (message.Authentication) {
        if (password_.empty()) {
            EndConnection(Ending::AuthFailed, "OBS asks for a password.");
            return;
        }
        authentication = OBSProtocol::AuthenticationString(password_, message.Authentication->Salt,
                                                           message.Authentication->Challenge);
    }
    identifySent_ = true;
    Write(ModWebSocket::Payload::Text(OBSProtocol::IdentifyText(authentication)));
}

void OBSSocket::HandleIdentified() {
    if (!webSocketConnected_) return;
    const bool first = !identified_;
    identified_ = true;
    identifyTimer_.SetRunMode(platform::Timer::Mode::Off);
    SomethingArrived();
    if (first) {
        ForgetTextUpdates();
        // OBS tells nothing of a recording already running when a client identifies. Its
        // version first: how its count of a running recording lags depends on it.
        versionAsked_ = Send("GetVersion", nullptr);
        recordStatusAsked_ = Send("GetRecordStatus", nullptr);
    }
    GetInputList();
    auto held = std::move(heldRequests_);
    heldRequests_.clear();
    for (auto& [type, data] : held) Send(type, data ? &*data : nullptr);
}

void OBSSocket::SomethingArrived() {
    if (!identified_) return;
    pingTimer_.SetRunMode(platform::Timer::Mode::Multiple);
    silenceTimer_.SetRunMode(platform::Timer::Mode::Single);
}

void OBSSocket::EventReceived(const std::string& eventType, const platform::Json& eventData,
                              bool hasEventData) {
    const std::string type = platform::LowerAscii(eventType);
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
            ApplyRecordState(change->State, &change->OutputPath);
            if (change->Step) ReportRecordStateChange(*change->Step, change->OutputPath);
        }
    } else if (type == "inputcreated" || type == "inputremoved" || type == "inputnamechanged") {
        GetInputList();
    }
}

void OBSSocket::ApplyRecordState(RecordState state, const std::string* outputPath) {
    outputActive_ = state != RecordState::Stopped;
    if (outputPath) outputPath_ = *outputPath;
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
    RecordingChanged(outputActive_);
}

void OBSSocket::RequestResponseReceived(const OBSProtocol::Message& message) {
    if (sourceOfTextRequest_.count(message.RequestId)) {
        // Failed or not, OBS is done with it.
        TextUpdateAnswered(message.RequestId);
        return;
    }
    if (!message.RequestSucceeded) {
        if (message.RequestType == "GetRecordStatus") recordStatusAsked_ = recordLagAsked_ = false;
        if (message.RequestType == "GetVersion") VersionKnown();
        if (message.RequestStatusCode == OBSProtocol::kUnknownRequestType &&
            (message.RequestType == "CreateRecordChapter" ||
             message.RequestType == "SplitRecordFile") &&
            unknownRequestTypes_.insert(message.RequestType).second) {
            SayNotice(message.RequestType == "CreateRecordChapter"
                          ? "This OBS cannot create chapters: it needs a newer OBS"
                          : "This OBS cannot split recording files: it needs a newer OBS");
        }
        return;
    }
    if (platform::LowerAscii(message.RequestType) == "getinputlist" && message.ResponseData) {
        ReadInputList(*message.ResponseData);
        return;
    }
    if (message.RequestType == "GetVersion" && message.ResponseData) {
        const Json& data = *message.ResponseData;
        if (data.is_object() && data.contains("obsVersion") && data["obsVersion"].is_string())
            obsVersion_ = data["obsVersion"].get<std::string>();
        VersionKnown();
        return;
    }
    if (message.RequestType == "GetRecordStatus" && message.ResponseData) {
        const std::optional<OBSProtocol::RecordStatus> status =
            OBSProtocol::ReadRecordStatus(*message.ResponseData);
        if (recordLagAsked_ && !recordStatusAsked_) {
            recordLagAsked_ = false;
            if (status) LearnRecordStartLag(*status);
            return;
        }
        recordStatusAsked_ = false;
        if (status) {
            ApplyRecordState(status->State, nullptr);
            const double now = platform::Clock::EventMomentUtcNanoseconds() / 1e9;
            // How late OBS counts depends on its version: an answer that overtook the version's
            // waits for it.
            if (versionAsked_) {
                statusBeforeVersion_ = std::make_pair(*status, now);
            } else {
                ReportRecordStatus(*status, now);
            }
        }
    }
}

void OBSSocket::VersionKnown() {
    versionAsked_ = false;
    if (!statusBeforeVersion_) return;
    const auto [status, arrived] = *statusBeforeVersion_;
    statusBeforeVersion_.reset();
    ReportRecordStatus(status, arrived);
}

void OBSSocket::GetInputList() { Request("GetInputList", nullptr, false); }

void OBSSocket::Request(const std::string& requestType, const platform::Json* requestData,
                        bool holdUntilIdentified) {
    if (identified_) {
        Send(requestType, requestData);
        return;
    }
    // OBS closes a connection that sends anything but Identify before it is identified.
    if (!connecting_ || !holdUntilIdentified) return;
    if (heldRequests_.size() >= kMaxHeldRequests) {
        if (!holdOverflowNoticed_) {
            holdOverflowNoticed_ = true;
            SayNotice("OBS is not ready yet: recording commands beyond 64 were dropped");
        }
        return;
    }
    heldRequests_.emplace_back(
        requestType, requestData ? std::optional<Json>(*requestData) : std::optional<Json>());
}

bool OBSSocket::Send(const std::string& requestType, const platform::Json* requestData) {
    if (unknownRequestTypes_.count(requestType)) return false;
    if (!Write(ModWebSocket::Payload::Text(
            OBSProtocol::RequestText(requestType, requestData, ++requestCount_)))) {
        if (webSocketConnected_ && !refusedRequestNoticed_) {
            refusedRequestNoticed_ = true;
            SayNotice("OBS is not reading what Zevrin sends: requests were dropped");
        }
        return false;
    }
    if (requestType == "CreateRecordChapter") queuedChapters_.push_back(MessagesAccepted());
    return true;
}

std::size_t OBSSocket::WaitingChapters() {
    const std::uint64_t handedOver = MessagesAccepted() - UnsentMessages();
    while (!queuedChapters_.empty() && queuedChapters_.front() <= handedOver)
        queuedChapters_.pop_front();
    const auto held = std::count_if(heldRequests_.begin(), heldRequests_.end(),
                                    [](const auto& r) { return r.first == "CreateRecordChapter"; });
    return queuedChapters_.size() + static_cast<std::size_t>(held);
}

void OBSSocket::StartRecord() { Request("StartRecord", nullptr, true); }
void OBSSocket::StopRecord() { Request("StopRecord", nullptr, true); }
void OBSSocket::PauseRecord() { Request("PauseRecord", nullptr, true); }
void OBSSocket::ResumeRecord() { Request("ResumeRecord", nullptr, true); }
void OBSSocket::SplitRecording() { Request("SplitRecordFile", nullptr, true); }
void OBSSocket::ToggleRecord() { Request("ToggleRecord", nullptr, true); }

void OBSSocket::CreateRecordChapter(const std::string& name) {
    // Order is kept, so a burst of chapters would hold up a later StartRecord or StopRecord:
    // beyond a small backlog further chapters are dropped instead.
    if (WaitingChapters() >= kMaxWaitingChapters) {
        if (!chapterOverflowNoticed_) {
            chapterOverflowNoticed_ = true;
            SayNotice("OBS is not keeping up: chapters beyond 16 waiting were dropped");
        }
        return;
    }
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
    ending_ = ending;
    endingReason_ = reason;
    Close();
}

void OBSSocket::Event_Disconnected() {
    Ending ending = ending_;
    std::string reason = endingReason_;
    const auto code = CloseCode();
    if (ending != Ending::None) {
        // This side ended it and said why.
    } else if (lastError_ == ModWebSocket::WebSocket::kSendStalled) {
        ending = Ending::Lost;
        reason = kSendStalledReason;
    } else if (!webSocketConnected_) {
        if (lastError_.rfind(ModWebSocket::kHandshakeRefused, 0) == 0) {
            ending = Ending::Refused;
            reason = "OBS refused the connection (" + lastError_ + ").";
        } else {
            ending = Ending::Unreachable;
            reason = "OBS could not be reached (" +
                     (lastError_.empty() ? std::string("no answer") : lastError_) + ").";
        }
    } else if (code && *code == kAuthenticationFailed) {
        ending = Ending::AuthFailed;
        reason = "OBS refused the password (" + CodeAndReason(*code, CloseReason()) + ").";
    } else if (code && *code >= kFirstOBSRefusal && *code <= kLastOBSRefusal) {
        ending = Ending::Refused;
        reason = "OBS refused the connection (" + CodeAndReason(*code, CloseReason()) + ").";
    } else if (code && *code != kNormalClosure && *code != kGoingAway) {
        ending = Ending::Refused;
        reason = "OBS closed the connection (" + CodeAndReason(*code, CloseReason()) + ").";
    } else if (!lastError_.empty()) {
        ending = Ending::Refused;
        reason = "The connection to OBS failed (" + lastError_ + ").";
    } else if (!code) {
        ending = Ending::Lost;
        reason = "The connection to OBS was lost.";
    }

    connecting_ = false;
    webSocketConnected_ = false;
    identified_ = false;
    heldRequests_.clear();
    queuedChapters_.clear();
    ForgetTextUpdates();
    textUpdateTimer_.SetRunMode(platform::Timer::Mode::Off);
    identifyTimer_.SetRunMode(platform::Timer::Mode::Off);
    pingTimer_.SetRunMode(platform::Timer::Mode::Off);
    silenceTimer_.SetRunMode(platform::Timer::Mode::Off);
    recordLagTimer_.SetRunMode(platform::Timer::Mode::Off);
    recordStatusAsked_ = false;
    recordLagAsked_ = false;
    versionAsked_ = false;
    statusBeforeVersion_.reset();
    recordStartSeenSeconds_.reset();
    failureReason_ = reason;

    // Nothing can stop the recording from here, so nothing should say it runs.
    RecordingEnded();

    switch (ending) {
        case Ending::Unreachable:
            ShowDown("OBS Unreachable");
            break;
        case Ending::AuthFailed:
            ShowDown("OBS Auth Failed");
            break;
        case Ending::Refused:
            ShowDown("OBS Refused");
            break;
        case Ending::None:
        case Ending::Lost:
            ShowDown("OBS Disconnected");
            break;
    }
}

void OBSSocket::ShowDown(const std::string& stripText) {
    StateChanged(OBSLinkState::Disconnected);
    StripChanged(stripText, EOS::ConsoleState::Disconnected);
}

void OBSSocket::RecordingEnded() {
    outputActive_ = false;
    StopRecordingPromptClosing();
    RecordingChanged(false);
}

void OBSSocket::SayNotice(const std::string& text) {
    if (Notice.HasHandler())
        Notice(text);
    else
        std::cerr << text << '\n';
}

void OBSSocket::TextVariable(const std::string& name, const std::string& value) {
    const bool known = textVariables_.Find(name) != nullptr;
    if (!textVariables_.Assign(name, value)) {
        if (!known && !value.empty() && textVariables_.IsFull() && !variablesFullNoticed_) {
            variablesFullNoticed_ = true;
            SayNotice("OBS text variables are full: new names are dropped");
        }
        return;
    }
    // Before identification the input list that follows it rewrites every source.
    if (!identified_) return;
    for (const auto& input : textInputs_)
        if (OBSText::Uses(input.Template, name)) UpdateTextInput(input.Key);
}

void OBSSocket::CopyCueVariablesToPrevious() {
    for (const std::string& name : textVariables_.Names()) {
        if (name.size() < 3 || platform::LowerAscii(name.substr(0, 3)) != "cue") continue;
        const std::string value = *textVariables_.Find(name);
        TextVariable("Previous" + name, value);
    }
}

void OBSSocket::UpdateTextInput(const std::string& key) {
    if (!identified_) return;
    const OBSText::TextInput* input = nullptr;
    for (const auto& known : textInputs_)
        if (known.Key == key) input = &known;
    if (!input) return;
    std::string text = OBSText::Expand(input->Template, textVariables_);
    // OBS may carry out two requests for one source in either order, leaving the older text
    // showing: the next one waits for the answer.
    if (textRequestsInFlight_.count(key)) {
        textAfterAnswer_[key] = std::move(text);
        return;
    }
    bool replaced = false;
    for (auto& waiting : waitingTextUpdates_) {
        if (waiting.first == key) {
            waiting.second = std::move(text);
            replaced = true;
            break;
        }
    }
    if (!replaced) waitingTextUpdates_.emplace_back(key, std::move(text));
    SendWaitingTextUpdates();
}

void OBSSocket::SendWaitingTextUpdates() {
    // A slow OBS must not make the socket's buffer grow: hand over only while it keeps up.
    while (!waitingTextUpdates_.empty() && identified_ && UnsentMessages() <= 1 &&
           UnsentBytes() < kMaxUnsentBytes) {
        auto [key, text] = std::move(waitingTextUpdates_.front());
        waitingTextUpdates_.pop_front();
        for (const auto& input : textInputs_) {
            if (input.Key != key || key.empty()) continue;
            const std::uint64_t number = ++requestCount_;
            const std::string requestId = OBSProtocol::RequestId(number);
            // Noted before the write, which may end the connection and forget it all.
            textRequestsInFlight_[key] = requestId;
            sourceOfTextRequest_[requestId] = key;
            // OBS 5.1 lists inputs without a UUID and refuses to be addressed by one.
            if (!Write(ModWebSocket::Payload::Text(
                    OBSProtocol::SetTextRequestText(input.ByUuid, input.Key, text, number)))) {
                textRequestsInFlight_.erase(key);
                sourceOfTextRequest_.erase(requestId);
            }
            break;
        }
    }
    const bool waiting = !waitingTextUpdates_.empty() && identified_;
    if (waiting && !textUpdateTimer_.IsRunning())
        textUpdateTimer_.SetRunMode(platform::Timer::Mode::Multiple);
    else if (!waiting)
        textUpdateTimer_.SetRunMode(platform::Timer::Mode::Off);
}

void OBSSocket::TextUpdateAnswered(const std::string& requestId) {
    auto answered = sourceOfTextRequest_.find(requestId);
    const std::string key = std::move(answered->second);
    sourceOfTextRequest_.erase(answered);
    textRequestsInFlight_.erase(key);
    auto next = textAfterAnswer_.find(key);
    if (next == textAfterAnswer_.end()) return;
    waitingTextUpdates_.emplace_back(key, std::move(next->second));
    textAfterAnswer_.erase(next);
    SendWaitingTextUpdates();
}

void OBSSocket::ForgetTextUpdates() {
    waitingTextUpdates_.clear();
    textRequestsInFlight_.clear();
    sourceOfTextRequest_.clear();
    textAfterAnswer_.clear();
}

void OBSSocket::ReadInputList(const platform::Json& responseData) {
    auto list = OBSText::ReadInputList(responseData);
    if (!list) return;
    if (list->Truncated && !inputsTruncatedNoticed_) {
        inputsTruncatedNoticed_ = true;
        SayNotice("OBS lists more than 1000 text sources for Zevrin: the rest are not filled");
    }
    textInputs_ = std::move(list->Inputs);
    // Updates for sources that are gone are dropped.
    auto gone = [&](const auto& waiting) {
        for (const auto& input : textInputs_)
            if (input.Key == waiting.first) return false;
        return true;
    };
    std::erase_if(waitingTextUpdates_, gone);
    std::erase_if(textAfterAnswer_, gone);
    for (const auto& input : textInputs_) UpdateTextInput(input.Key);
}

// Record-state reports. Kept apart from ApplyRecordState, which folds started and resumed into
// one state: a movie's clock needs to tell them apart.

void OBSSocket::ReportRecordStateChange(RecordStep step, const std::string& path) {
    const double now = platform::Clock::EventMomentUtcNanoseconds() / 1e9;
    if (step == RecordStep::Started) {
        recordStartSeenSeconds_ = now;
        recordLagTimer_.SetRunMode(platform::Timer::Mode::Single);
    } else {
        // A pause makes OBS's count differ from the time gone by other than by the lag.
        recordStartSeenSeconds_.reset();
        recordLagTimer_.SetRunMode(platform::Timer::Mode::Off);
    }
    ReportRecordStep(step, now, path);
}

void OBSSocket::ReportRecordStatus(const OBSProtocol::RecordStatus& status, double now) {
    if (status.State == RecordState::Stopped) return;
    // The movie holds the recorded time, paused spans left out: it began that long before now
    // on the movie's own clock, and OBS counts from a little after its first frame.
    const double recordedSeconds = status.RecordedSeconds.value_or(0);
    const double lag = RecordStartLagSeconds(obsVersion_);
    ReportRecordStep(RecordStep::Started, now - recordedSeconds - lag, "");
    if (status.State == RecordState::Paused) ReportRecordStep(RecordStep::Paused, now, "");
}

double OBSSocket::RecordStartLagSeconds(const std::string& obsVersion) {
    if (const Preferences* prefs = Prefs()) {
        auto learned = prefs->OBSRecordStartLags.find(obsVersion);
        if (learned != prefs->OBSRecordStartLags.end()) return learned->second;
    }
    if (obsVersion.rfind("29.", 0) == 0) return kOBS29RecordStartLagSeconds;
    return 0;
}

void OBSSocket::LearnRecordStartLag(const OBSProtocol::RecordStatus& status) {
    const double now = platform::Clock::EventMomentUtcNanoseconds() / 1e9;
    if (!recordStartSeenSeconds_ || obsVersion_.empty()) return;
    if (status.State != RecordState::Recording || !status.RecordedSeconds) return;
    const double counted = *status.RecordedSeconds;
    const double lag = (now - *recordStartSeenSeconds_) - counted;
    if (!std::isfinite(lag) || lag < 0 || lag > kMaxRecordStartLagSeconds) return;
    Preferences* prefs = Prefs();
    if (!prefs) return;
    prefs->OBSRecordStartLags[obsVersion_] = lag;
    prefs->Save();
}

void OBSSocket::ReportRecordStep(RecordStep step, double seconds, std::string path) {
    RecordMark change;
    change.seconds = seconds;
    change.step = step;
    change.link = recordLink_;
    change.path = std::move(path);
    RecordStateChanged(change);
}
