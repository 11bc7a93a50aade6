#pragma once
// One node of a socket's delegate tree, keyed by a literal address part (letter case ignored).
// Delegates are tried against the whole address; the tree only spares the groups below a name
// that differs from the address. List lengths are read afresh at every step, so handlers may
// add delegates during a walk; a handler that wants a delegate gone sets its Remove flag.
// Groups are never taken out of a tree: do not clear Children while the tree is dispatching.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "osc/OSCMethodDelegate.h"
#include "osc/OSCParameter.h"

namespace ObrelOSC {

class OSCSocket;

class OSCDelegateGroup {
public:
    // One message on its way through a tree, with what its delegates are handed.
    struct Message {
        const std::string& address;
        const std::vector<OSCParameter>& parameters;
        const std::string& remoteAddress;
        std::int64_t port;
        OSCSocket* socket;
        // Any delegate's pattern matched.
        bool matched = false;
    };

    std::vector<std::shared_ptr<OSCDelegateGroup>> Children;
    std::vector<std::shared_ptr<OSCMethodDelegate>> Delegates;
    std::string Name;

    // Files the delegate by name, or by its own Name when name is empty. False for a null
    // delegate or a name of fewer than two parts.
    bool AddMethodDelegate(std::shared_ptr<OSCMethodDelegate> delegate, std::string_view name);
    // Dispatches one message to this subtree; remainder empty means the whole address. True
    // when a socket event asked to stop the whole dispatch. matched becomes true when any
    // delegate's pattern matched.
    bool Invoke(Message& message, std::string_view remainder);
    bool InvokeLocally(Message& message);
    void RemoveLocally(std::string_view pattern);
    // Searches the whole tree; an empty pattern removes nothing.
    void RemoveMethodDelegate(std::string_view pattern);

private:
    static bool HasWildcards(std::string_view part);
};

}  // namespace ObrelOSC
