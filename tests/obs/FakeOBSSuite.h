#pragma once
// One tests/common/fake_obs.py for a whole suite of cases, each reading only what it said since
// the case began.
#include <gtest/gtest.h>

#include <QProcess>
#include <optional>
#include <string>

#include "tests/common/TestSupport.h"

namespace obstest {

class FakeOBSSuite : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new QProcess;
        output_.clear();
        port_ = testsupport::StartPortPeer(*server_, "tests/common/fake_obs.py", output_);
    }

    static void TearDownTestSuite() {
        server_->kill();
        server_->waitForFinished(5000);
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        ASSERT_GT(port_, 0) << "the fake OBS did not start: " << output_;
        seen_ = output_.size();
    }

    static std::string Url(const std::string& path) {
        return "ws://127.0.0.1:" + std::to_string(port_) + path;
    }

    // The first frame the grid stand-in last said it recorded, in seconds since 1970.
    std::optional<double> LastGrid() const {
        const std::size_t at = output_.rfind("GRID ");
        if (at == std::string::npos || at < seen_) return std::nullopt;
        return std::stod(output_.substr(at + 5));
    }

    static inline QProcess* server_ = nullptr;
    static inline std::string output_;
    static inline int port_ = 0;
    std::size_t seen_ = 0;
};

}  // namespace obstest
