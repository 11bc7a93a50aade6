// How a connection to OBS ended, from what the WebSocket and OBS said as it closed.
#include <gtest/gtest.h>

#include "obs/OBSProtocol.h"
#include "websocket/Handshake.h"
#include "websocket/WebSocket.h"

using OBSProtocol::Ending;

// Feeds a table of closings through ReadEnding and checks the ending and the sentence it gives,
// then passes that ending to StripText for the short label. ReadEnding gets the whole closing,
// while StripText gets the ending alone, so rows with the same ending must share a label. The rows
// share no state and can stand in any order.
TEST(OBSProtocol, ReadsEachWayAConnectionEnds) {
    // This closing differs from the unreachable ones only in its error text, so that text alone
    // must turn Unreachable into Refused. The expected sentence repeats it whole, prefix included.
    const std::string refused = std::string(ModWebSocket::kHandshakeRefused) + "HTTP 404";
    struct Case {
        const char* name;
        OBSProtocol::Closing closing;
        Ending ending;
        std::string reason;
        const char* strip;
    };
    // Each closing lists a flag, the close code if one came, the close's reason and an error text.
    // With 4009 and a reason the sentence holds "(4009: Authentication failed.)"; with 4007 and an
    // empty reason, just "(4007)". An error outweighs a normal close: 1000 alone gives None, but
    // 1000 with "Protocol error" gives Refused.
    const Case cases[] = {
        {"nothing answered",
         {false, std::nullopt, "", ""},
         Ending::Unreachable,
         "OBS could not be reached (no answer).",
         "OBS Unreachable"},
        {"refused by the system",
         {false, std::nullopt, "", "Connection refused"},
         Ending::Unreachable,
         "OBS could not be reached (Connection refused).",
         "OBS Unreachable"},
        {"a handshake refused",
         {false, std::nullopt, "", refused},
         Ending::Refused,
         "OBS refused the connection (" + refused + ").",
         "OBS Refused"},
        {"a queue left unread",
         {true, std::nullopt, "", ModWebSocket::WebSocket::kSendStalled},
         Ending::Lost,
         OBSProtocol::kSendStalledReason,
         "OBS Disconnected"},
        {"a wrong password",
         {true, 4009, "Authentication failed.", ""},
         Ending::AuthFailed,
         "OBS refused the password (4009: Authentication failed.).",
         "OBS Auth Failed"},
        {"an OBS refusal without a reason",
         {true, 4007, "", ""},
         Ending::Refused,
         "OBS refused the connection (4007).",
         "OBS Refused"},
        {"the last OBS refusal",
         {true, 4999, "x", ""},
         Ending::Refused,
         "OBS refused the connection (4999: x).",
         "OBS Refused"},
        {"another close code",
         {true, 1011, "Server error", ""},
         Ending::Refused,
         "OBS closed the connection (1011: Server error).",
         "OBS Refused"},
        {"a normal close", {true, 1000, "", ""}, Ending::None, "", "OBS Disconnected"},
        {"OBS going away",
         {true, 1001, "Server stopping.", ""},
         Ending::None,
         "",
         "OBS Disconnected"},
        {"a normal close after an error",
         {true, 1000, "", "Protocol error"},
         Ending::Refused,
         "The connection to OBS failed (Protocol error).",
         "OBS Refused"},
        {"an error and no close",
         {true, std::nullopt, "", "Protocol error"},
         Ending::Refused,
         "The connection to OBS failed (Protocol error).",
         "OBS Refused"},
        {"no close at all",
         {true, std::nullopt, "", ""},
         Ending::Lost,
         "The connection to OBS was lost.",
         "OBS Disconnected"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure's output, as all rows share the same checks below.
        SCOPED_TRACE(c.name);
        const OBSProtocol::EndingOf ended = OBSProtocol::ReadEnding(c.closing);
        EXPECT_EQ(ended.ending, c.ending);
        EXPECT_EQ(ended.reason, c.reason);
        // Compares the characters, since both sides are C strings and == would compare pointers.
        EXPECT_STREQ(OBSProtocol::StripText(ended.ending), c.strip);
    }
}
