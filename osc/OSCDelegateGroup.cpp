/*
 * Files delegates in a tree of literal address parts and dispatches messages through it. Adding
 * descends one part per level and creates groups as needed; dispatch follows the groups whose
 * names equal the address parts, trying each visited group's delegates against the whole address.
 * Removal ignores the names and searches everywhere. Delegates flagged for removal leave their
 * list when a dispatch next reaches them.
 */
#include "osc/OSCDelegateGroup.h"

#include "osc/OSCAddressPattern.h"
#include "osc/OSCSocket.h"

namespace ObrelOSC {
namespace {

// Part 2 of text: between the first and the second "/".
std::string_view SecondPart(std::string_view text) {
    const std::size_t first = text.find('/');
    const std::size_t second = text.find('/', first + 1);
    return text.substr(
        first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
}

}  // namespace

bool OSCDelegateGroup::HasWildcards(std::string_view part) {
    return part.find_first_of("?*!,{}[]") != std::string_view::npos;
}

// Files by every part but the last: "/a/b/c" goes to child "a" as "/b/c", then to its child "b" as
// "/c", which has no second slash and is stored there.
bool OSCDelegateGroup::AddMethodDelegate(std::shared_ptr<OSCMethodDelegate> delegate,
                                         std::string_view name) {
    if (!delegate) return false;
    // A copy, so the views cut from name below do not depend on the delegate's own string.
    const std::string ownName = name.empty() ? delegate->Name : std::string();
    if (name.empty()) name = ownName;
    const std::size_t first = name.find('/');
    if (first == std::string_view::npos) return false;
    const std::size_t second = name.find('/', first + 1);
    if (second == std::string_view::npos) {
        Delegates.push_back(std::move(delegate));
        return true;
    }
    const std::string_view part = SecondPart(name);
    const std::size_t third = name.find('/', second + 1);
    const std::string_view partThree = name.substr(
        second + 1, third == std::string_view::npos ? std::string_view::npos : third - second - 1);
    if (HasWildcards(part) || partThree.empty()) {
        Delegates.push_back(std::move(delegate));
        return true;
    }
    // The last L - p - 1 characters: for "/a/b/c" and part "a", "/b/c".
    const std::string_view rest = name.substr(part.size() + 1);
    for (std::size_t i = 0; i < Children.size(); ++i) {
        if (EqualsFoldingCase(Children[i]->Name, part))
            return Children[i]->AddMethodDelegate(std::move(delegate), rest);
    }
    auto group = std::make_shared<OSCDelegateGroup>();
    group->Name = std::string(part);
    // Filed first and attached after, so a failure leaves no empty group in the tree.
    if (!group->AddMethodDelegate(std::move(delegate), rest)) return false;
    Children.push_back(std::move(group));
    return true;
}

// A group's own delegates are tried before its name is compared, since each tests the full address
// itself. The name only decides whether the children are visited.
bool OSCDelegateGroup::Invoke(Message& message, std::string_view remainder) {
    // Most groups only lead to others; their empty list needs no walk.
    if (!Delegates.empty() && InvokeLocally(message)) return true;
    if (remainder.empty()) remainder = message.address;
    // For "/a/b/c" the part before the first slash is empty and must equal this group's Name, so a
    // root has an empty one. Its children then get "a/b/c", and those of "a" get "b/c".
    const std::size_t slash = FindSlash(remainder);
    if (slash == std::string_view::npos) return false;
    if (!EqualsFoldingCase(remainder.substr(0, slash), Name)) return false;
    const std::string_view rest = remainder.substr(slash + 1);
    for (std::size_t i = 0; i < Children.size(); ++i) {
        // Groups are never taken out of a tree, so the child outlives its walk even when a
        // handler adds groups and the list moves.
        if (Children[i].get()->Invoke(message, rest)) return true;
    }
    return false;
}

bool OSCDelegateGroup::InvokeLocally(Message& message) {
    const std::string& address = message.address;
    OSCSocket* const socket = message.socket;
    std::size_t i = 0;
    while (i < Delegates.size()) {
        // Checked on arrival, so a delegate that flags itself inside its handler stays listed
        // until a later walk.
        if (!Delegates[i] || Delegates[i]->Remove) {
            Delegates.erase(Delegates.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (!Delegates[i]->MatchesAddressPattern(address)) {
            ++i;
            continue;
        }
        // Holds the delegate through its handler and both events, even if the list reallocates or
        // drops the entry meanwhile.
        const std::shared_ptr<OSCMethodDelegate> delegate = Delegates[i];
        ++i;
        // Set before the events, so a message stopped by one still counts as matched.
        message.matched = true;
        if (!socket) {
            delegate->Invoke(address, message.parameters, message.remoteAddress, message.port,
                             nullptr);
            continue;
        }
        // True here stops the dispatch before the handler runs; true from the invoked event below
        // stops it afterwards.
        if (socket->RaiseMethodDelegateInvokingEvent(address, message.parameters, *delegate,
                                                     message.remoteAddress, message.port))
            return true;
        delegate->Invoke(address, message.parameters, message.remoteAddress, message.port, socket);
        if (socket->RaiseMethodDelegateInvokedEvent(address, message.parameters, *delegate,
                                                    message.remoteAddress, message.port))
            return true;
    }
    return false;
}

void OSCDelegateGroup::RemoveLocally(std::string_view pattern) {
    std::size_t i = 0;
    while (i < Delegates.size()) {
        if (Delegates[i] && Delegates[i]->MatchesAddressPatternBackwards(pattern)) {
            // The next delegate slides into this index, so i stays put.
            Delegates.erase(Delegates.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void OSCDelegateGroup::RemoveMethodDelegate(std::string_view pattern) {
    if (pattern.empty()) return;
    RemoveLocally(pattern);
    // Every child is searched, because a pattern with wildcards can match names below any group.
    // Groups left empty stay in place.
    for (std::size_t i = 0; i < Children.size(); ++i) {
        const std::shared_ptr<OSCDelegateGroup> child = Children[i];
        child->RemoveMethodDelegate(pattern);
    }
}

}  // namespace ObrelOSC
