/*
 * Reads, writes and deletes passwords through QtKeychain, with a new job for each call. MakeJob
 * sets the job up, the method connects its handler to finished and only then starts it, and
 * ResultOf folds the library's errors into three results. The handlers run inside Guard, so an
 * exception from the caller's callback does not reach the code that emitted the signal.
 */
#include "platform/Keychain.h"

#include <qt6keychain/keychain.h>

#include "platform/Guard.h"

namespace platform {
namespace {

Keychain::Result ResultOf(const QKeychain::Job& job) {
    switch (job.error()) {
        case QKeychain::NoError:
            return Keychain::Result::Ok;
        case QKeychain::EntryNotFound:
            return Keychain::Result::NotFound;
        default:
            return Keychain::Result::Unavailable;
    }
}

// Every job: our service, never QtKeychain's fallback (it would write the password in the
// clear to a settings file), and gone once it has answered.
template <typename JobType>
JobType* MakeJob(const std::string& key) {
    auto* job = new JobType(QString::fromLatin1(Keychain::kService));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(QString::fromStdString(key));
    return job;
}

class DesktopKeychain : public Keychain {
public:
    void Read(const std::string& key,
              std::function<void(Result, const std::string&)> done) override {
        auto* job = MakeJob<QKeychain::ReadPasswordJob>(key);
        // The job finishes after this method may have returned, so the handler owns the callback.
        QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](auto* finished) {
            Guard([&] {
                // The signal carries the base Job; the cast holds because this handler is
                // connected only to the read job made above.
                auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
                const Result result = ResultOf(*read);
                // A stored empty password also arrives as "", so only the result tells it from a
                // failure.
                done(result, result == Result::Ok ? read->textData().toStdString() : "");
            });
        });
        job->start();
    }

    void Write(const std::string& key, const std::string& password,
               std::function<void(Result)> done) override {
        auto* job = MakeJob<QKeychain::WritePasswordJob>(key);
        job->setTextData(QString::fromStdString(password));
        QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](auto* finished) {
            Guard([&] { done(ResultOf(*finished)); });
        });
        job->start();
    }

    void Delete(const std::string& key, std::function<void(Result)> done) override {
        auto* job = MakeJob<QKeychain::DeletePasswordJob>(key);
        QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](auto* finished) {
            Guard([&] {
                const Result result = ResultOf(*finished);
                done(result == Result::NotFound ? Result::Ok : result);
            });
        });
        job->start();
    }
};

// Not owned: whoever sets it keeps it alive until another pointer or null takes its place.
Keychain* fake = nullptr;

}  // namespace

Keychain& Keychain::Get() {
    if (fake) return *fake;
    static DesktopKeychain desktop;
    return desktop;
}

void Keychain::SetFake(Keychain* keychain) { fake = keychain; }

}  // namespace platform
