/*
 * Builds one message from an address and its arguments and passes it to the socket, whose own Send
 * does the framing.
 */
#include "osc/OSCSocket.h"

#include "osc/OSCMethod.h"
#include "platform/Errors.h"

namespace ObrelOSC {

void SendOSCMethod(OSCSocket* socket, const std::string& address,
                   std::vector<OSCParameter> parameters) {
    if (!socket) throw platform::NilObjectException("no OSC socket to send through");
    const OSCMethod message(address, std::move(parameters));
    socket->Send(message);
}

}  // namespace ObrelOSC
