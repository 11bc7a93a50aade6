#pragma once
// A stand-in for an Eos-family console on 127.0.0.1: it answers the link's count, index and
// cue requests from a scripted show, the way the real console does (lists split into packets of
// at most 512 bytes, the fx, links and actions sub-lists after every cue), in either stream
// framing, and can cut what it writes into chunks of any size.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fakeconsole {

struct Arg {
    char tag = 'i';
    std::int32_t i = 0;
    float f = 0;
    std::string s;
    double d = 0;
};
Arg I(std::int32_t value);
Arg F(float value);
Arg D(double value);
Arg S(std::string value);
Arg True();
Arg False();

// One OSC message in wire form (no framing).
std::string EncodeMessage(const std::string& address, const std::vector<Arg>& args);

struct Cue {
    double number = 0;
    int part = 0;
    std::string uuid;
    std::string label;
    std::int32_t times[10] = {};  // up, up delay, down, down delay, focus, ..., beam delay
    std::string mark, block, assert;
    std::int32_t follow = 0, hang = 0;
    bool allFade = false;
    std::string timeCode, note, scene;
    bool sceneEnd = false;
};

struct Target {
    std::string kind;  // ip, fp, cp, bp, preset, macro
    double number = 0;
    std::string uuid;
    std::string label;
};

struct Show {
    std::vector<Cue> cues;  // cue list 1, in index order (every part its own entry)
    std::vector<Target> targets;
    // A show of cueCount cues in list 1 (some with parts, scenes, long notes and time codes)
    // and ten targets of every kind; seed makes the identifiers and labels differ per show.
    static Show Make(int cueCount, const std::string& seed);
    int CountOf(const std::string& kind) const;
};

// The console's number text: 5, 12.5.
std::string NumberText(double value);

class FakeConsole : public QObject {
public:
    enum class Framing { LengthPrefix, SLIP };

    FakeConsole(Framing framing, Show show);
    // Listening on a given address and port (0: one the system picks); Listening() tells
    // whether it could.
    FakeConsole(Framing framing, Show show, const QHostAddress& address, quint16 port);
    ~FakeConsole() override;
    // Listening on a port the program fixes, at the first loopback address 127.0.0.N (N from 2)
    // where nothing else listens on it, so that copies of a test run at once stay apart. The
    // search starts at a place given by the process, so copies seldom try the same addresses.
    // Null when every address is taken.
    static std::unique_ptr<FakeConsole> OnFreeLoopbackAddress(Framing framing, Show show,
                                                              quint16 port);

    Framing CurrentFraming() const { return framing_; }
    quint16 Port() const { return server_.serverPort(); }
    QHostAddress Address() const { return server_.serverAddress(); }
    bool Listening() const { return server_.isListening(); }
    bool HasClient() const { return client_ != nullptr; }
    Show& CurrentShow() { return show_; }
    // Every request received, in order: the address, then " i:<value>" per Int32 argument.
    const std::vector<std::string>& Requests() const { return requests_; }
    std::size_t CountRequests(const std::string& address) const;
    // When each request of Requests() was read, on the steady clock, in nanoseconds.
    const std::vector<std::int64_t>& RequestTimesNs() const { return requestTimesNs_; }
    // Writes go out in chunks of this many bytes, one chunk per turn of the event loop
    // (0: each frame whole).
    void SetChunkSize(int bytes) { chunkSize_ = bytes; }
    void SetMaxPacketBytes(int bytes) { maxPacketBytes_ = bytes; }
    void SetAnswering(bool answering) { answering_ = answering; }
    // While not answering, "/eos/ping" is still answered ("/eos/out/ping").
    void SetAnsweringPings(bool answering) { answeringPings_ = answering; }
    // Chunks go out this many milliseconds apart (0: one per turn of the event loop).
    void SetChunkIntervalMs(int ms) { pump_.setInterval(ms); }
    // Sent to every new connection at once, before anything is asked: what a console sends
    // unasked on connecting, such as each user's current command line.
    void SendOnConnect(const std::string& address, const std::vector<Arg>& args);
    void ForgetOnConnect() { greeting_.clear(); }
    // Answers "/eos/user N" as a console does: "/eos/out/user N" (for N -1, the console's own
    // user), then that user's current line from `currentLines` when it holds one. Unanswered
    // until this is called.
    void AnswerUserRequests(int ownUser, std::map<int, std::string> currentLines);
    bool Idle() const { return outgoing_.isEmpty(); }
    // Packets written so far (after splitting into packets of at most the maximum size).
    std::size_t PacketsSent() const { return packetsSent_; }

    void Send(const std::string& address, const std::vector<Arg>& args);
    // A list as the console sends it: ".../list/<index>/<count>" packets of at most the
    // maximum packet size.
    void SendList(const std::string& addressUpToList, const std::vector<Arg>& args);
    void SendBytes(const QByteArray& frameBytes);
    void DropClient();
    // Closes the connection once everything written has gone out, as a console that quits.
    void CloseClient();
    // Written and not yet taken by the system: what waits here and in the socket.
    std::size_t BytesToWrite() const;

private:
    void OnNewConnection();
    void OnReadyRead();
    void HandleRequest(const std::string& address, const std::vector<std::int32_t>& ints);
    void SendCueRecord(std::size_t index);
    void SendTargetRecord(const Target& target, int index);
    void Frame(const std::string& packet);
    void Pump();

    Framing framing_;
    Show show_;
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
    QByteArray received_;
    QByteArray slipPacket_;
    bool slipEscape_ = false;
    QByteArray outgoing_;
    QTimer pump_;
    int chunkSize_ = 0;
    int maxPacketBytes_ = 512;
    bool answering_ = true;
    bool answeringPings_ = false;
    std::vector<std::string> greeting_;
    struct UserAnswers {
        int ownUser = 1;
        std::map<int, std::string> currentLines;
    };
    std::optional<UserAnswers> userAnswers_;
    std::size_t packetsSent_ = 0;
    std::vector<std::string> requests_;
    std::vector<std::int64_t> requestTimesNs_;
};

}  // namespace fakeconsole
