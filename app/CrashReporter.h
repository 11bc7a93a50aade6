#pragma once
// Our client for the crash-report service. It builds one envelope per exception report and per
// session update, keeps reports in an offline store while asked to, and sends them one at a
// time. Without a DSN it exists but builds, stores and sends nothing.
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/CrashReportDsn.h"
#include "app/CrashReportEnvelope.h"

class CrashReportSender;
class CrashReportStore;

class CrashReporter {
public:
    // The client's options; only the sample rate, save-before-sending and the application name
    // act, since the program records no breadcrumbs and no traces and sends no stack frames.
    struct Options {
        bool StackFrameAddresses = true;
        int MaxBreadcrumbs = 100;
        double SampleRate = 1.0;
        bool SaveBeforeSending = false;
        std::string AppName;
        double TracesSampleRate = 0.0;
    };

    static constexpr const char* kRelease = "zevrin@1.0.0+139";
    static constexpr const char* kEnvironment = "production";
    static constexpr const char* kDsnFileName = "com.obrelworks.zevrin.crashreports.dsn.txt";
    static constexpr std::uintmax_t kMaxDsnFileBytes = 4096;

    // A client for this DSN (none: reporting off) with its store in `storeFolder`.
    CrashReporter(std::optional<CrashReportDsn> dsn, std::filesystem::path storeFolder);
    ~CrashReporter();

    // The DSN setting: the first line of the DSN file in the Preferences folder, trimmed.
    // Nothing when the file is missing, empty, too large or unreadable.
    static std::optional<std::string> ReadDsnSetting(
        const std::filesystem::path& preferencesFolder);
    // The client for the setting in `preferencesFolder`; a DSN that does not parse turns
    // reporting off with one line on standard error. Never throws.
    static std::unique_ptr<CrashReporter> Obtain(const std::filesystem::path& preferencesFolder,
                                                 const std::filesystem::path& storeFolder);

    bool Enabled() const { return sender_ != nullptr; }
    Options& GetOptions() { return options_; }
    void SetUser(CrashReportUser user) { user_ = std::move(user); }
    const std::optional<CrashReportUser>& User() const { return user_; }

    // Sends what earlier runs left in the store.
    void SendOfflineReports();
    // One event for the exception; stored first while save-before-sending is on.
    void CaptureException(std::exception_ptr error, const std::string& function,
                          const std::string& message, const std::string& level);
    // One session update; a duration of 0 or less adds no duration field. Not stored.
    void SendSessionUpdate(const std::string& status);

    CrashReportSender* Sender() { return sender_.get(); }
    // Nothing waits to be stored or sent.
    bool Idle() const;
    CrashReportStore* Store() { return store_.get(); }

    // The exception's type, demangled, and its text.
    static std::pair<std::string, std::string> Describe(std::exception_ptr error);

private:
    // An envelope for the sender, in the order they were made; one whose copy the writer is still
    // storing holds back the ones after it.
    struct Outgoing {
        std::string envelope;
        std::optional<std::filesystem::path> storedFile;
        bool ready = true;
    };
    void Send(std::shared_ptr<Outgoing> outgoing);
    void SendReady();
    std::string NewId() const;

    std::deque<std::shared_ptr<Outgoing>> outgoing_;

    std::optional<CrashReportDsn> dsn_;
    std::unique_ptr<CrashReportStore> store_;
    std::unique_ptr<CrashReportSender> sender_;
    Options options_;
    std::optional<CrashReportUser> user_;
    std::string sessionId_;
    std::int64_t sessionStartedUtcNs_ = 0;
    int sessionErrors_ = 0;
    bool sessionSent_ = false;
};
