/*
 * Turns exceptions and session updates into envelopes and passes them to the sender in the order
 * they were made. Reporting is on exactly when a DSN was given, because only then is the sender
 * created; the public sending methods check this first. Each envelope waits in one queue, and an
 * event whose copy is still being written to the store holds back what was queued behind it. The
 * writer's answer marks the event ready and lets the queue move again. Envelopes left in the store
 * by earlier runs go through the same queue.
 */
#include "app/CrashReporter.h"

#include <cxxabi.h>

#include <QSysInfo>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "app/CrashReportSender.h"
#include "app/CrashReportStore.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

// The raw name is kept when demangling fails, so a report still carries some type;
// "St13runtime_error" becomes "std::runtime_error". The buffer comes from malloc and has to go
// back through free, which accepts null after a failure.
std::string Demangle(const char* name) {
    if (!name) return "unknown";
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string text = status == 0 && readable ? readable : name;
    std::free(readable);
    return text;
}

}  // namespace

CrashReporter::CrashReporter(std::optional<CrashReportDsn> dsn, fs::path storeFolder)
    : dsn_(std::move(dsn)), store_(std::make_unique<CrashReportStore>(std::move(storeFolder))) {
    // A folder that cannot be made costs only the saved copies: the sender is still created and
    // reporting stays on.
    if (dsn_) {
        // The store is made only while reporting is on; without it reports are sent unsaved.
        if (!store_->Create()) {
            std::fprintf(stderr, "Crash reports: the store %s cannot be made\n",
                         store_->Folder().c_str());
        }
        // The sender holds a plain pointer to the store. Members are destroyed in reverse order of
        // declaration, so store_ must stay declared before sender_.
        sender_ = std::make_unique<CrashReportSender>(*dsn_, store_.get());
    }
    sessionId_ = NewId();
    sessionStartedUtcNs_ = platform::Clock::NowUtcNanoseconds();
}

// Defined here, where the sender and the store are complete types; the header only
// forward-declares them, and unique_ptr needs the full type to delete.
CrashReporter::~CrashReporter() = default;

std::optional<std::string> CrashReporter::ReadDsnSetting(const fs::path& preferencesFolder) {
    fs::path file = preferencesFolder / kDsnFileName;
    std::error_code error;
    // The error_code overloads report a missing or unreadable file without throwing.
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    auto size = fs::file_size(file, error);
    if (error || size > kMaxDsnFileBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    auto trimmed = platform::TrimBlanks(line);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// A missing setting is silent, while one that does not parse gets a line with the reason. The
// result is never null, so callers ask Enabled() to learn whether anything will be sent.
std::unique_ptr<CrashReporter> CrashReporter::Obtain(const fs::path& preferencesFolder,
                                                     const fs::path& storeFolder) {
    std::optional<CrashReportDsn> dsn;
    if (auto setting = ReadDsnSetting(preferencesFolder)) {
        std::string why;
        dsn = CrashReportDsn::Parse(*setting, why);
        if (!dsn)
            std::fprintf(stderr, "Crash reports are off: the DSN is not usable (%s)\n",
                         why.c_str());
    }
    return std::make_unique<CrashReporter>(std::move(dsn), storeFolder);
}

// Sixteen random bytes become 32 lowercase hex digits, high half first: 0xA7 gives "a7".
std::string CrashReporter::NewId() const {
    std::array<std::uint8_t, 16> bytes{};
    platform::Random::Bytes(bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (auto b : bytes) {
        id += kHex[b >> 4];
        id += kHex[b & 15];
    }
    return id;
}

// Rethrowing is the way to look inside an exception_ptr. A std::exception gives its dynamic type
// and what(); a thrown int gives "int" and no text; a null pointer gives "unknown".
std::pair<std::string, std::string> CrashReporter::Describe(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
        return {"unknown", ""};
    } catch (const std::exception& e) {
        return {Demangle(typeid(e).name()), e.what()};
    } catch (...) {
        auto* type = abi::__cxa_current_exception_type();
        return {Demangle(type ? type->name() : nullptr), ""};
    }
}

void CrashReporter::SendOfflineReports() {
    if (!Enabled()) return;
    for (const auto& file : store_->Reports()) {
        // A file that cannot be read is skipped. The path travels with the envelope, so the sender
        // knows which stored file it came from.
        if (auto envelope = store_->Read(file))
            Send(std::make_shared<Outgoing>(Outgoing{std::move(*envelope), file, true}));
    }
}

void CrashReporter::CaptureException(std::exception_ptr error, const std::string& /*function*/,
                                     const std::string& /*message*/, const std::string& /*level*/) {
    // Counted before the checks below, so the next session update includes errors that sampling
    // drops.
    ++sessionErrors_;
    if (!Enabled()) return;
    if (options_.SampleRate < 1.0) {
        std::array<std::uint8_t, 4> bytes{};
        platform::Random::Bytes(bytes);
        // Four random bytes form a number from 0 to 2^32 - 1, and the division puts the draw in
        // [0, 1). A rate of 0 therefore drops everything, and at 0.25 a draw of exactly 0.25 is
        // dropped. The top byte is made unsigned before its shift so that it cannot reach an int's
        // sign bit.
        double draw = (bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24) /
                      4294967296.0;
        if (!(draw < options_.SampleRate)) return;
    }
    auto [type, text] = Describe(error);
    CrashReportEvent event;
    event.EventId = NewId();
    event.TimestampUtcNs = platform::Clock::NowUtcNanoseconds();
    event.ExceptionType = type;
    event.ExceptionValue = text;
    event.AppName = options_.AppName;
    // The version and build repeat what kRelease contains and have to change together with it.
    event.AppVersion = "1.0.0";
    event.AppBuild = "139";
    event.Release = kRelease;
    event.Environment = kEnvironment;
    event.OsName = QSysInfo::prettyProductName().toStdString();
    event.OsKernel =
        QSysInfo::kernelType().toStdString() + " " + QSysInfo::kernelVersion().toStdString();
    event.User = user_;
    std::string envelope = EncodeEventEnvelope(event, dsn_->Text, event.TimestampUtcNs);
    auto outgoing = std::make_shared<Outgoing>(Outgoing{std::move(envelope), std::nullopt, true});
    if (options_.SaveBeforeSending) {
        // The copy is written on the writer thread; the report goes out once it is told where
        // it is (the store is the reporter's own, so the answer never outlives it).
        outgoing->ready = false;
        store_->SaveLater(event.TimestampUtcNs, event.EventId, outgoing->envelope,
                          [this, outgoing](std::optional<fs::path> stored) {
                              // When saving failed this is empty, and the report is sent all the
                              // same.
                              outgoing->storedFile = std::move(stored);
                              outgoing->ready = true;
                              SendReady();
                          });
    }
    Send(std::move(outgoing));
}

void CrashReporter::Send(std::shared_ptr<Outgoing> outgoing) {
    outgoing_.push_back(std::move(outgoing));
    SendReady();
}

// Stops at the first envelope that is not ready. With an event still being stored and a session
// update behind it, neither goes; the writer's answer then releases both, event first.
void CrashReporter::SendReady() {
    while (!outgoing_.empty() && outgoing_.front()->ready) {
        Outgoing& front = *outgoing_.front();
        sender_->Enqueue(std::move(front.envelope), std::move(front.storedFile));
        outgoing_.pop_front();
    }
}

void CrashReporter::SendSessionUpdate(const std::string& status) {
    if (!Enabled()) return;
    CrashReportSession session;
    session.SessionId = sessionId_;
    // True for the first update of the run only. The flag is set once an update is made, whether
    // or not it is delivered later.
    session.Init = !sessionSent_;
    session.Errors = sessionErrors_;
    session.StartedUtcNs = sessionStartedUtcNs_;
    session.TimestampUtcNs = platform::Clock::NowUtcNanoseconds();
    session.Status = status;
    session.Release = kRelease;
    session.Environment = kEnvironment;
    sessionSent_ = true;
    Send(std::make_shared<Outgoing>(Outgoing{
        EncodeSessionEnvelope(session, dsn_->Text, session.TimestampUtcNs), std::nullopt, true}));
}

bool CrashReporter::Idle() const { return outgoing_.empty() && (!sender_ || sender_->Idle()); }
