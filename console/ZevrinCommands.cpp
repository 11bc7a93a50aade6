#include "console/ZevrinCommands.h"

#include <utility>

namespace {

ZevrinCommandHandler& RegisteredHandler() {
    static ZevrinCommandHandler handler;
    return handler;
}

}  // namespace

void SetZevrinCommandHandler(ZevrinCommandHandler handler) {
    RegisteredHandler() = std::move(handler);
}

void HandleZevrinCommand(const std::string& address,
                         const std::vector<ObrelOSC::OSCParameter>& arguments) {
    // Copy first: the handler may replace itself.
    ZevrinCommandHandler handler = RegisteredHandler();
    if (handler) handler(address, arguments);
}
