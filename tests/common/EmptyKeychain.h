#pragma once
// A keychain with nothing stored that takes every change, so a test never asks the desktop's.
#include "platform/Keychain.h"

namespace testsupport {

class EmptyKeychain : public platform::Keychain {
public:
    void Read(const std::string&, std::function<void(Result, const std::string&)> done) override {
        done(Result::NotFound, "");
    }
    void Write(const std::string&, const std::string&, std::function<void(Result)> done) override {
        done(Result::Ok);
    }
    void Delete(const std::string&, std::function<void(Result)> done) override { done(Result::Ok); }
};

}  // namespace testsupport
