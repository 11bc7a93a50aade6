#pragma once
// Passwords kept in the desktop's keychain (its secret service), under the program's service
// name, never in a file of ours. Every call answers later, on the event loop, through its
// callback, and none waits: the caller must check that what it captured is still there.
// Replaceable in tests.
#include <functional>
#include <string>

namespace platform {

class Keychain {
public:
    static constexpr const char* kService = "com.obrelworks.zevrin";

    enum class Result {
        Ok,
        NotFound,
        // No keychain to ask: no backend, no session bus, access refused, or it failed.
        Unavailable,
    };

    virtual ~Keychain() = default;

    // The password stored under key; empty unless the result is Ok.
    virtual void Read(const std::string& key,
                      std::function<void(Result, const std::string& password)> done) = 0;
    virtual void Write(const std::string& key, const std::string& password,
                       std::function<void(Result)> done) = 0;
    // Removing an entry that is not there is Ok.
    virtual void Delete(const std::string& key, std::function<void(Result)> done) = 0;

    // The desktop's keychain, or the one a test set.
    static Keychain& Get();
    // Null puts the desktop's back.
    static void SetFake(Keychain* keychain);
};

}  // namespace platform
