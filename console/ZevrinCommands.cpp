#include "console/ZevrinCommands.h"

void HandleZevrinCommand(const std::string& address,
                         const std::vector<ObrelOSC::OSCParameter>& arguments) {
    // Copy first: the handler may replace itself.
    const ZevrinCommandHandler handler = ZevrinCommandHandlers.Get();
    if (handler) handler(address, arguments);
}
