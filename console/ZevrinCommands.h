#pragma once
// The program's own OSC commands ("/Zevrin/...") also arrive on the console link. The
// application object handles them: it registers its handler at start-up; until then, and in
// tests without one, they are ignored.
#include <functional>
#include <string>
#include <vector>

#include "osc/OSCParameter.h"
#include "platform/Registration.h"

using ZevrinCommandHandler = std::function<void(
    const std::string& address, const std::vector<ObrelOSC::OSCParameter>& arguments)>;

inline platform::Registration<ZevrinCommandHandler> ZevrinCommandHandlers{"Zevrin command handler"};
void HandleZevrinCommand(const std::string& address,
                         const std::vector<ObrelOSC::OSCParameter>& arguments);
