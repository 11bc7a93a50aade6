#pragma once
// A client of a Videohub router's plain-text control protocol over TCP. It follows the router's
// status blocks into the input labels, output labels and output routing, tells the user when the
// router reports the device absent or needing a firmware update, and sends routing changes.
// Everything the router sends is bounded: counts at 1024, unfinished text at 1 MiB.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TcpSocket.h"

class SmartVideoHubSocket {
public:
    static constexpr int kDefaultPort = 9990;
    static constexpr int kMaxCount = 1024;
    static constexpr std::size_t kMaxReadBuffer = 1024 * 1024;

    SmartVideoHubSocket();
    SmartVideoHubSocket(const SmartVideoHubSocket&) = delete;
    SmartVideoHubSocket& operator=(const SmartVideoHubSocket&) = delete;

    // The router's name as shown in the messages; set by the owner.
    std::string ID;
    std::vector<std::string> InputLabels;
    std::vector<std::string> OutputLabels;
    std::vector<int> OutputRouting;

    // Connects to the router; keeps the arrays and any unfinished block.
    void OpenConnection(const std::string& address, int port = kDefaultPort);
    void Close();
    bool IsConnected() const;

    // Appends received bytes and parses every block they complete.
    void HandleData(std::string_view bytes);
    // Cuts every complete block off the unread text and parses it, in order.
    void ParseReadBuffer();
    // Reads one block (the text before its closing empty line) into the arrays; the messages it
    // raises are shown once the block has been read.
    void ParseBlock(std::string_view block);
    // Writes one routing block; the routing arrays change only when the router answers.
    void SetOutputRouting(int output, int input);

    // Bytes received and not yet part of a complete block.
    std::size_t UnreadBytes() const { return readBuffer_.size(); }

private:
    void OnConnected();
    void OnError(int code);
    void ReadDevice(const std::vector<std::string_view>& lines);
    void ShowMessage(const std::string& text);

    platform::TcpSocket socket_;
    std::string readBuffer_;
    // After the buffer overflowed: everything up to the next block end is dropped.
    bool skippingToBlockEnd_ = false;
    std::vector<std::string> pendingMessages_;
};
