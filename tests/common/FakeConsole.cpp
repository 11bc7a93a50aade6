/*
 * Plays the console's side of an OSC link over TCP, from a show built by fixed arithmetic. Bytes
 * read from the one client are cut into packets by the chosen framing, decoded to an address and
 * its leading integers, logged, and then answered. Answers go the other way: they are encoded,
 * split into list packets where needed, framed, and added to one outgoing buffer that Pump empties
 * whole or in timed chunks. Everything runs from socket and timer signals, so the thread that owns
 * the console must run an event loop.
 */
#include "tests/common/FakeConsole.h"

#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace fakeconsole {
namespace {

// SLIP's special bytes: the frame end, the escape, and the codes that stand for each after an
// escape. They are cast to char so that they compare equal to the stream's bytes where char is
// signed.
constexpr char kEnd = static_cast<char>(0xC0);
constexpr char kEsc = static_cast<char>(0xDB);
constexpr char kEscEnd = static_cast<char>(0xDC);
constexpr char kEscEsc = static_cast<char>(0xDD);

// Adds the text, one zero byte, then zeros up to a multiple of four: "abc" takes 4 bytes, "abcd"
// takes 8. The padding is measured on the whole of `out`, so `out` must already be a multiple of
// four long.
void PutPadded(std::string& out, const std::string& text) {
    out += text;
    out.push_back('\0');
    while (out.size() % 4 != 0) out.push_back('\0');
}

// Most significant byte first, as OSC and the length prefix both want.
void PutInt32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

std::uint32_t ReadUInt32(const char* bytes) {
    std::uint32_t value = 0;
    // Without the cast to an unsigned byte, a value of 0x80 or more could be sign-extended and
    // overwrite the higher bytes.
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
    return value;
}

// Reads a padded string at position; false when it runs off the end.
bool ReadPadded(const QByteArray& data, int& position, std::string& text) {
    int end = data.indexOf('\0', position);
    if (end < 0) return false;
    text.assign(data.constData() + position, static_cast<std::size_t>(end - position));
    // Steps past the zero byte to the next multiple of four: a zero at 3 gives 4, a zero at 4
    // gives 8.
    position = (end + 4) & ~3;
    // Padding that is cut short also fails, though text and position have already changed by then.
    return position <= data.size();
}

}  // namespace

Arg I(std::int32_t value) { return Arg{'i', value, 0, {}}; }
Arg F(float value) { return Arg{'f', 0, value, {}}; }
Arg D(double value) { return Arg{'d', 0, 0, {}, value}; }
Arg S(std::string value) { return Arg{'s', 0, 0, std::move(value)}; }
// True and False are carried by the type tag alone and add no argument bytes.
Arg True() { return Arg{'T', 0, 0, {}}; }
Arg False() { return Arg{'F', 0, 0, {}}; }

// Address, then a comma with one tag per argument, then the argument data in the same order. Each
// piece is a multiple of four bytes long, which PutPadded relies on for the next one.
std::string EncodeMessage(const std::string& address, const std::vector<Arg>& args) {
    std::string out;
    PutPadded(out, address);
    std::string tags = ",";
    for (const Arg& arg : args) tags.push_back(arg.tag);
    PutPadded(out, tags);
    for (const Arg& arg : args) {
        switch (arg.tag) {
            case 'i':
                PutInt32(out, static_cast<std::uint32_t>(arg.i));
                break;
            case 'f': {
                std::uint32_t bits;
                std::memcpy(&bits, &arg.f, 4);
                PutInt32(out, bits);
                break;
            }
            case 's':
                PutPadded(out, arg.s);
                break;
            case 'd': {
                std::uint64_t bits;
                std::memcpy(&bits, &arg.d, 8);
                // The high half goes first, so the two words together form one big-endian 64-bit
                // value.
                PutInt32(out, static_cast<std::uint32_t>(bits >> 32));
                PutInt32(out, static_cast<std::uint32_t>(bits));
                break;
            }
            default:
                break;
        }
    }
    return out;
}

// Prints three decimals and trims them: 12.5 goes from "12.500" to "12.5", and 10 from "10.000"
// through "10." to "10". The point stops the trimming, so the zeros of a whole number stay.
std::string NumberText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    std::string text = buffer;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

// Every field follows from n, the part and the seed, so the same arguments give the same show on
// each run and a test can work out what to expect.
Show Show::Make(int cueCount, const std::string& seed) {
    Show show;
    int index = 0;
    for (int n = 1; n <= cueCount; ++n) {
        // Every 40th cue gets a fractional number, so cue 40 is 40.5 and "40" finds nothing.
        double number = (n % 40 == 0) ? n + 0.5 : n;
        // Every 50th cue becomes two entries with the same number, parts 0 and 1, so 100 cues make
        // 102 entries and an index is not a cue number minus one.
        int parts = (n % 50 == 0) ? 2 : 1;
        for (int part = 0; part < parts; ++part, ++index) {
            Cue cue;
            cue.number = number;
            cue.part = part;
            char uuid[64];
            std::snprintf(uuid, sizeof uuid, "%s-%08X-C%04d-P%d", seed.c_str(), 0xA5A50000 + n, n,
                          part);
            cue.uuid = uuid;
            cue.label = "Cue " + NumberText(number) + (part ? " part" : "") + " of show " + seed;
            // Cue 3 gets 111, 611, 1111 and so on; the remainder keeps each time below 9000.
            for (int t = 0; t < 10; ++t) cue.times[t] = (n * 37 + t * 500) % 9000;
            cue.mark = (n % 11 == 0) ? "M" : "";
            cue.block = (n % 13 == 0) ? "B" : "";
            cue.assert = (n % 17 == 0) ? "A" : "";
            cue.follow = (n % 19 == 0) ? 2500 : -1;
            cue.hang = (n % 23 == 0) ? 1000 : -1;
            cue.allFade = n % 29 == 0;
            if (n % 3 == 0) {
                char timeCode[32];
                // Cue 63 gets "01:01:03:13"; the last field stays below 25.
                std::snprintf(timeCode, sizeof timeCode, "01:%02d:%02d:%02d", n / 60 % 60, n % 60,
                              n % 25);
                cue.timeCode = timeCode;
            }
            cue.note = "Note " + std::to_string(n);
            // Long enough that the record no longer fits one 512-byte packet.
            if (n % 7 == 0) cue.note += " " + std::string(300, static_cast<char>('a' + n % 26));
            // Scenes start at cues 1, 26, 51 and end at 25, 50, 75. Only part 0 carries these
            // marks, so a second part doesn't repeat them.
            if (n % 25 == 1 && part == 0) cue.scene = "Scene " + std::to_string(n / 25 + 1);
            cue.sceneEnd = n % 25 == 0 && part == 0;
            show.cues.push_back(std::move(cue));
        }
    }
    for (const char* kind : {"ip", "fp", "cp", "bp", "preset", "macro"}) {
        for (int n = 1; n <= 10; ++n) {
            Target target;
            target.kind = kind;
            // The tenth target is 10.5, so that each kind also has a number with a fraction.
            target.number = (n == 10) ? 10.5 : n;
            target.uuid = seed + "-" + kind + "-" + std::to_string(n);
            target.label = std::string(kind) + " " + std::to_string(n) + " of show " + seed;
            show.targets.push_back(std::move(target));
        }
    }
    return show;
}

int Show::CountOf(const std::string& kind) const {
    int count = 0;
    for (const Target& target : targets) count += target.kind == kind;
    return count;
}

FakeConsole::FakeConsole(Framing framing, Show show)
    : FakeConsole(framing, std::move(show), QHostAddress(QHostAddress::LocalHost), 0) {}

FakeConsole::FakeConsole(Framing framing, Show show, const QHostAddress& address, quint16 port)
    : framing_(framing), show_(std::move(show)) {
    // Children, so that moving the console to another thread moves its server, connection and
    // pump with it.
    server_.setParent(this);
    // Both are members as well as children. They are destroyed before the QObject base deletes its
    // children and leave the child list as they go, so neither is deleted twice.
    pump_.setParent(this);
    server_.listen(address, port);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { OnNewConnection(); });
    // An interval of 0 fires once per turn of the event loop; the timer only runs while chunks
    // wait.
    pump_.setInterval(0);
    QObject::connect(&pump_, &QTimer::timeout, this, [this] { Pump(); });
}

FakeConsole::~FakeConsole() { DropClient(); }

std::unique_ptr<FakeConsole> FakeConsole::OnFreeLoopbackAddress(Framing framing, Show show,
                                                                quint16 port) {
    constexpr int kAddresses = 253;  // 127.0.0.2 to 127.0.0.254
    const int start = static_cast<int>(QCoreApplication::applicationPid() % kAddresses);
    for (int i = 0; i < kAddresses; ++i) {
        const QHostAddress address(QString("127.0.0.%1").arg(2 + (start + i) % kAddresses));
        // The show is copied for each try, since a console that can't listen is destroyed with its
        // copy at the end of the turn.
        auto console = std::make_unique<FakeConsole>(framing, show, address, port);
        if (console->Listening()) return console;
    }
    return nullptr;
}

std::size_t FakeConsole::CountRequests(const std::string& address) const {
    std::size_t count = 0;
    // Compares the whole logged text, so a request with integers is counted only when they are
    // given too, as in "/eos/user i:1".
    for (const auto& request : requests_) count += request == address;
    return count;
}

void FakeConsole::OnNewConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // One client at a time: a further connection is cut at once and the first one stays.
        if (client_) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        client_ = socket;
        // A frame left half read by the last connection would otherwise be joined to the first
        // bytes of this one.
        received_.clear();
        slipPacket_.clear();
        slipEscape_ = false;
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this] { OnReadyRead(); });
        // Must come after client_ is set, because SendBytes discards everything while there is no
        // client.
        for (const std::string& packet : greeting_) Frame(packet);
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (client_ == socket) client_ = nullptr;
            socket->deleteLater();
        });
    }
}

// Cuts the connection at once and discards what was still waiting to go out. The slots are
// detached before abort, which emits disconnected, so the handler doesn't run and the socket is
// released only here.
void FakeConsole::DropClient() {
    pump_.stop();
    outgoing_.clear();
    if (client_) {
        QTcpSocket* socket = client_;
        client_ = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void FakeConsole::CloseClient() {
    if (!client_) return;
    pump_.stop();
    // Hands over all that is left in one write, whatever the chunk size, since the pump no longer
    // runs for this client.
    client_->write(outgoing_);
    outgoing_.clear();
    QTcpSocket* socket = client_;
    client_ = nullptr;
    socket->disconnect(this);
    // Connected before disconnectFromHost, which may finish at once when nothing is left to write.
    // Otherwise the socket stays open until its bytes are out and then deletes itself.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
}

std::size_t FakeConsole::BytesToWrite() const {
    if (!client_) return 0;
    return static_cast<std::size_t>(outgoing_.size() + client_->bytesToWrite());
}

void FakeConsole::OnReadyRead() {
    if (!client_) return;
    QByteArray bytes = client_->readAll();
    // Taken once per read, so requests that arrive together share the same time.
    const std::int64_t readNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
    std::vector<QByteArray> packets;
    if (framing_ == Framing::LengthPrefix) {
        received_ += bytes;
        while (received_.size() >= 4) {
            std::uint32_t length = ReadUInt32(received_.constData());
            // An incomplete frame stays in received_ for the next read: a length of 12 needs 16
            // bytes in all, counting the prefix.
            if (received_.size() < static_cast<qsizetype>(4 + length)) break;
            packets.push_back(received_.mid(4, length));
            received_.remove(0, 4 + length);
        }
    } else {
        for (char byte : bytes) {
            // The flag is a member because an escape and the byte after it can arrive in different
            // reads.
            if (slipEscape_) {
                slipPacket_.push_back(byte == kEscEnd ? kEnd : byte == kEscEsc ? kEsc : byte);
                slipEscape_ = false;
            } else if (byte == kEsc) {
                slipEscape_ = true;
            } else if (byte == kEnd) {
                // Frames both open and close with an end byte, so empty packets between two of
                // them are normal and are skipped.
                if (!slipPacket_.isEmpty()) packets.push_back(slipPacket_);
                slipPacket_.clear();
            } else {
                slipPacket_.push_back(byte);
            }
        }
    }
    for (const QByteArray& packet : packets) {
        int position = 0;
        std::string address, tags;
        if (!ReadPadded(packet, position, address)) continue;
        std::vector<std::int32_t> ints;
        std::string record = address;
        if (position < packet.size() && ReadPadded(packet, position, tags)) {
            for (char tag : tags.substr(1)) {
                // Reading stops at the first argument that isn't an Int32, or whose bytes are
                // missing; the integers before it are kept.
                if (tag != 'i' || position + 4 > packet.size()) break;
                ints.push_back(
                    static_cast<std::int32_t>(ReadUInt32(packet.constData() + position)));
                record += " i:" + std::to_string(ints.back());
                position += 4;
            }
        }
        // Logged before answering and whether or not answers are on, so a test can see what a
        // silent console was asked.
        requests_.push_back(record);
        requestTimesNs_.push_back(readNs);
        if (answering_) {
            HandleRequest(address, ints);
        } else if (answeringPings_ && address == "/eos/ping") {
            Send("/eos/out/ping", {});
        }
    }
}

void FakeConsole::SendOnConnect(const std::string& address, const std::vector<Arg>& args) {
    greeting_.push_back(EncodeMessage(address, args));
}

void FakeConsole::AnswerUserRequests(int ownUser, std::map<int, std::string> currentLines) {
    userAnswers_ = UserAnswers{ownUser, std::move(currentLines)};
}

// The order of the tests matters: "count" and "index/" share their prefix with requests by number
// and must be matched first. An address that matches nothing gets no answer.
void FakeConsole::HandleRequest(const std::string& address, const std::vector<std::int32_t>& ints) {
    static const std::string kCuePrefix = "/eos/get/cue/1/";
    if (address == "/eos/ping") {
        Send("/eos/out/ping", {});
        return;
    }
    if (address == "/eos/user") {
        if (!userAnswers_ || ints.empty()) return;
        const int user = ints[0] < 0 ? userAnswers_->ownUser : ints[0];
        Send("/eos/out/user", {I(user)});
        const auto line = userAnswers_->currentLines.find(user);
        if (line != userAnswers_->currentLines.end())
            Send("/eos/out/user/" + std::to_string(user) + "/cmd", {S(line->second)});
        return;
    }
    if (address == "/eos/get/cue/1/count") {
        Send("/eos/out/get/cue/1/count", {I(static_cast<std::int32_t>(show_.cues.size()))});
        return;
    }
    if (address.rfind(kCuePrefix + "index/", 0) == 0) {
        // The 6 is the length of "index/". An index past the last entry gets no answer at all,
        // unlike an unknown cue number.
        std::size_t index = std::stoul(address.substr(kCuePrefix.size() + 6));
        if (index < show_.cues.size()) SendCueRecord(index);
        return;
    }
    if (address.rfind(kCuePrefix, 0) == 0) {
        std::string number = address.substr(kCuePrefix.size());
        bool found = false;
        // Doesn't stop at the first match, so asking for cue 50 sends both of its parts.
        for (std::size_t i = 0; i < show_.cues.size(); ++i) {
            if (NumberText(show_.cues[i].number) == number) {
                SendCueRecord(i);
                found = true;
            }
        }
        // An unknown cue is answered by its bare address, without arguments or a "/list/" ending.
        if (!found) Send("/eos/out/get/cue/1/" + number, {});
        return;
    }
    for (const char* kind : {"ip", "fp", "cp", "bp", "preset", "macro"}) {
        std::string prefix = std::string("/eos/get/") + kind + "/";
        if (address.rfind(prefix, 0) != 0) continue;
        std::string rest = address.substr(prefix.size());
        if (rest == "count") {
            Send(std::string("/eos/out/get/") + kind + "/count", {I(show_.CountOf(kind))});
        } else if (rest.rfind("index/", 0) == 0) {
            int wanted = std::stoi(rest.substr(6));
            // Counts only targets of this kind, so the index starts at 0 for each kind although
            // all kinds share one vector.
            int index = 0;
            for (const Target& target : show_.targets) {
                if (target.kind != kind) continue;
                if (index == wanted) SendTargetRecord(target, index);
                ++index;
            }
        } else {
            // A target asked for by its number, as after a change notification.
            int index = 0;
            for (const Target& target : show_.targets) {
                if (target.kind != kind) continue;
                if (NumberText(target.number) == rest) SendTargetRecord(target, index);
                ++index;
            }
        }
        return;
    }
}

void FakeConsole::SendCueRecord(std::size_t index) {
    const Cue& cue = show_.cues[index];
    int partCount = 0;
    // Counts only entries with a part above 0: both entries of cue 50 report 1, and a cue without
    // parts reports 0.
    for (const Cue& other : show_.cues) partCount += other.number == cue.number && other.part > 0;
    // The place in this list is the field number: index 0, identifier 1, label 2, times 3 to 12.
    // Adding or dropping an argument shifts every field after it.
    std::vector<Arg> args{I(static_cast<std::int32_t>(index)), S(cue.uuid), S(cue.label)};
    for (std::int32_t time : cue.times) args.push_back(I(time));
    args.push_back(False());                          // 13 preheat
    args.push_back(S(""));                            // 14 curve
    args.push_back(I(100));                           // 15 rate
    args.push_back(S(cue.mark));                      // 16
    args.push_back(S(cue.block));                     // 17
    args.push_back(S(cue.assert));                    // 18
    args.push_back(S(""));                            // 19 link
    args.push_back(I(cue.follow));                    // 20
    args.push_back(I(cue.hang));                      // 21
    args.push_back(cue.allFade ? True() : False());   // 22
    args.push_back(I(0));                             // 23 loop
    args.push_back(False());                          // 24 solo
    args.push_back(S(cue.timeCode));                  // 25
    args.push_back(I(partCount));                     // 26
    args.push_back(S(cue.note));                      // 27
    args.push_back(S(cue.scene));                     // 28
    args.push_back(cue.sceneEnd ? True() : False());  // 29
    args.push_back(I(cue.part));                      // 30
    std::string base =
        "/eos/out/get/cue/1/" + NumberText(cue.number) + "/" + std::to_string(cue.part);
    SendList(base, args);
    // What a real console sends after every cue, whether the cue has effects, links or not.
    SendList(base + "/fx", {I(static_cast<std::int32_t>(index)), S(cue.uuid)});
    SendList(base + "/links", {I(static_cast<std::int32_t>(index)), S(cue.uuid)});
    SendList(base + "/actions", {I(static_cast<std::int32_t>(index)), S(cue.uuid), S("")});
}

void FakeConsole::SendTargetRecord(const Target& target, int index) {
    std::vector<Arg> args{I(index), S(target.uuid), S(target.label)};
    // Macros carry two texts after the label where the other kinds carry a flag and a channel
    // range.
    if (target.kind == "macro") {
        args.push_back(S("Normal"));
        args.push_back(S("Chan 1 At Full Enter"));
    } else {
        args.push_back(False());
        args.push_back(S("1-10"));
    }
    SendList("/eos/out/get/" + target.kind + "/" + NumberText(target.number), args);
}

void FakeConsole::Send(const std::string& address, const std::vector<Arg>& args) {
    Frame(EncodeMessage(address, args));
}

// Fills each packet with as many arguments as fit, and names in the address where it starts and
// how many the whole list has. If the first packet of a 31-argument list holds 20, the addresses
// end in "/list/0/31" and "/list/20/31".
void FakeConsole::SendList(const std::string& addressUpToList, const std::vector<Arg>& args) {
    const std::string count = std::to_string(args.size());
    std::size_t first = 0;
    do {
        // Each packet takes at least one argument even when that one alone is over the limit;
        // otherwise the loop would never move on.
        std::size_t end = first + 1;
        auto addressFor = [&](std::size_t start) {
            return addressUpToList + "/list/" + std::to_string(start) + "/" + count;
        };
        while (end < args.size()) {
            // The candidate packet is encoded in full because padding makes its size more than the
            // sum of its arguments. The limit applies before framing.
            std::vector<Arg> trial(args.begin() + first, args.begin() + end + 1);
            if (EncodeMessage(addressFor(first), trial).size() >
                static_cast<std::size_t>(maxPacketBytes_)) {
                break;
            }
            ++end;
        }
        // An empty list still sends one packet, ending in "/list/0/0".
        if (args.empty()) end = 0;
        Frame(EncodeMessage(addressFor(first),
                            std::vector<Arg>(args.begin() + first, args.begin() + end)));
        first = end;
    } while (first < args.size());
}

void FakeConsole::Frame(const std::string& packet) {
    // Counts packets even when no client is connected to receive them.
    ++packetsSent_;
    QByteArray frame;
    if (framing_ == Framing::LengthPrefix) {
        std::string length;
        // The prefix doesn't count its own four bytes: a 20-byte packet takes 24 on the wire.
        PutInt32(length, static_cast<std::uint32_t>(packet.size()));
        frame.append(length.data(), 4);
        frame.append(packet.data(), static_cast<qsizetype>(packet.size()));
    } else {
        frame.push_back(kEnd);
        for (char byte : packet) {
            // Both special bytes are replaced by pairs, so an end byte inside the packet can't be
            // taken for the end of the frame.
            if (byte == kEnd) {
                frame.push_back(kEsc);
                frame.push_back(kEscEnd);
            } else if (byte == kEsc) {
                frame.push_back(kEsc);
                frame.push_back(kEscEsc);
            } else {
                frame.push_back(byte);
            }
        }
        frame.push_back(kEnd);
    }
    SendBytes(frame);
}

void FakeConsole::SendBytes(const QByteArray& frameBytes) {
    if (!client_) return;
    outgoing_ += frameBytes;
    if (chunkSize_ <= 0) {
        Pump();
    } else if (!pump_.isActive()) {
        // Only an idle timer is started, since starting a running one would begin its wait again
        // and let steady traffic delay the next chunk.
        pump_.start();
    }
}

void FakeConsole::Pump() {
    if (!client_) {
        outgoing_.clear();
        pump_.stop();
        return;
    }
    // With 1200 bytes waiting and chunks of 500, three calls send 500, 500 and 200. Chunks ignore
    // frame borders, so one may end inside a length prefix or an escape pair.
    qsizetype size =
        chunkSize_ <= 0 ? outgoing_.size() : std::min<qsizetype>(chunkSize_, outgoing_.size());
    client_->write(outgoing_.constData(), size);
    // Passes the chunk to the system now; otherwise the socket could gather several chunks into
    // one write.
    client_->flush();
    outgoing_.remove(0, size);
    if (outgoing_.isEmpty()) pump_.stop();
}

}  // namespace fakeconsole
