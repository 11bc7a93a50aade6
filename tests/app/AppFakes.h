#pragma once
// An OBS link and a desktop that record what they are asked to do.
#include <string>
#include <vector>

#include "obs/OBSSocket.h"
#include "platform/RunningApplications.h"

// The application holds an OBSSocket: this one only records the recording requests.
class FakeOBSLink : public OBSSocket {
public:
    void StartRecord() override { calls.push_back("StartRecord"); }
    void PauseRecord() override { calls.push_back("PauseRecord"); }
    void ResumeRecord() override { calls.push_back("ResumeRecord"); }
    void StopRecord() override { calls.push_back("StopRecord"); }
    void SplitRecording() override { calls.push_back("SplitRecording"); }
    void CreateRecordChapter(const std::string& name) override {
        calls.push_back("CreateRecordChapter " + name);
    }
    bool IsConnected() const override { return connected; }

    std::vector<std::string> calls;
    bool connected = true;
};

// Each program's first window number tells it apart in the log.
class FakeDesktop : public platform::RunningApplications {
public:
    FakeDesktop() { SetFake(this); }
    ~FakeDesktop() override { SetFake(nullptr); }

    bool IsFrontProgram() const override { return front; }
    void BringFrontWindowForward() override { log.push_back("forward"); }
    std::vector<platform::RunningApplication> Applications() override {
        log.push_back("list");
        return running;
    }
    void Activate(const platform::RunningApplication& application) override {
        log.push_back("activate " + std::to_string(application.Windows.at(0)));
    }

    // Programs named in order, window numbers from 1.
    void SetRunning(const std::vector<std::string>& names) {
        running.clear();
        for (const std::string& name : names) {
            running.push_back({name, {static_cast<std::uint32_t>(running.size() + 1)}});
        }
    }

    bool front = false;
    std::vector<platform::RunningApplication> running;
    std::vector<std::string> log;
};
