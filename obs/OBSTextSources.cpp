/*
 * Turns OBS's input list into text templates and fills them from a store of named variables.
 * ReadInputList keeps the text sources whose name starts with kPrefix and takes what follows as
 * the template; Expand looks up each placeholder with VariableStore::Find, and Uses tells whether
 * a template holds a given name. The store keeps its entries in order of arrival, with a map from
 * lower-case name to position. It takes no lock, so an Assign must not run alongside a lookup.
 */
#include "obs/OBSTextSources.h"

#include "platform/Text.h"

namespace OBSText {
namespace {

using platform::Json;

// The result is a view into the caller's text, so it lives no longer than that text; one of white
// space alone gives an empty view.
std::string_view TrimWhite(std::string_view text) {
    const char* white = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(white);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(white);
    return text.substr(first, last - first + 1);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (platform::LowerAscii(a[i]) != platform::LowerAscii(b[i])) return false;
    return true;
}

// Reads one element of "inputs"; nothing when it is not a source of ours or is malformed.
std::optional<TextInput> ReadElement(const Json& element) {
    if (!element.is_object()) return std::nullopt;
    auto kind = element.find("unversionedInputKind");
    if (kind == element.end() || !kind->is_string() ||
        !EqualsIgnoringAsciiCase(kind->get_ref<const std::string&>(), "text_ft2_source"))
        return std::nullopt;
    auto name = element.find("inputName");
    if (name == element.end() || !name->is_string()) return std::nullopt;
    auto uuid = element.find("inputUuid");
    // A missing or null uuid is allowed and leads to the name as key; one of another type drops
    // the element.
    if (uuid != element.end() && !uuid->is_null() && !uuid->is_string()) return std::nullopt;

    // White space around the name and after the prefix is ignored: " Zevrin: Now {{Cue}} " gives
    // the template "Now {{Cue}}".
    const std::string_view trimmed = TrimWhite(name->get_ref<const std::string&>());
    if (trimmed.size() < kPrefix.size() ||
        !EqualsIgnoringAsciiCase(trimmed.substr(0, kPrefix.size()), kPrefix))
        return std::nullopt;
    TextInput input;
    input.Template = std::string(TrimWhite(trimmed.substr(kPrefix.size())));
    if (uuid != element.end() && uuid->is_string() &&
        !uuid->get_ref<const std::string&>().empty()) {
        input.Key = uuid->get<std::string>();
        input.ByUuid = true;
    } else {
        // The name stays untrimmed here, since it has to identify the input exactly as OBS listed
        // it.
        input.Key = name->get<std::string>();
    }
    return input;
}

}  // namespace

// The pointer leads into entries_: an Assign that adds a name may move the entries and leave it
// dangling.
const std::string* VariableStore::Find(std::string_view name) const {
    // Reused so that a lookup per placeholder costs no allocation.
    thread_local std::string key;
    key.assign(name);
    for (char& c : key) c = platform::LowerAscii(c);
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

bool VariableStore::Assign(std::string_view name, std::string_view value) {
    const std::string key = platform::LowerAscii(name);
    auto it = index_.find(key);
    if (it != index_.end()) {
        // A known name can still change when the store is full, and an empty value keeps its
        // entry. The spelling first given stays.
        std::string& stored = entries_[it->second].second;
        if (stored == value) return false;
        stored = std::string(value);
        return true;
    }
    // An absent name reads as the empty text.
    if (value.empty() || IsFull()) return false;
    // The size before the append is the new entry's position, so this must come before
    // emplace_back. Entries are never removed, which keeps the positions valid.
    index_.emplace(key, entries_.size());
    entries_.emplace_back(std::string(name), std::string(value));
    return true;
}

std::vector<std::string> VariableStore::Names() const {
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& entry : entries_) names.push_back(entry.first);
    return names;
}

std::optional<InputList> ReadInputList(const platform::Json& responseData) {
    if (!responseData.is_object()) return std::nullopt;
    auto inputs = responseData.find("inputs");
    if (inputs == responseData.end() || !inputs->is_array()) return std::nullopt;
    InputList list;
    for (const Json& element : *inputs) {
        auto input = ReadElement(element);
        if (!input) continue;
        // Counted after ReadElement, so inputs of other kinds or names don't use up the limit.
        if (list.Inputs.size() >= kMaxTextInputs) {
            list.Truncated = true;
            break;
        }
        // A key seen before takes the later template.
        bool replaced = false;
        for (auto& known : list.Inputs) {
            // Both are compared, so a name that happens to read like another source's uuid stays a
            // source of its own. A repeated source keeps its first place in the list.
            if (known.Key == input->Key && known.ByUuid == input->ByUuid) {
                known.Template = input->Template;
                replaced = true;
                break;
            }
        }
        if (!replaced) list.Inputs.push_back(std::move(*input));
    }
    return list;
}

std::string Expand(std::string_view textTemplate, const VariableStore& variables) {
    std::string out;
    out.reserve(textTemplate.size());
    std::size_t at = 0;
    while (at < textTemplate.size()) {
        const std::size_t open = textTemplate.find("{{", at);
        if (open == std::string_view::npos) break;
        const std::size_t close = textTemplate.find("}}", open + 2);
        if (close == std::string_view::npos) break;
        const std::string_view name = textTemplate.substr(open + 2, close - open - 2);
        // A "{" inside the name means a later opening is nearer: in "{{x {{Cue}}" the first try
        // yields "x {{Cue" and is passed over, and the scan then finds "{{Cue}}".
        const std::string* value =
            name.find('{') == std::string_view::npos ? variables.Find(name) : nullptr;
        if (!value) {
            // Not a placeholder of ours: keep "{" and look again from the next character, so
            // "{{{Cue}}" still finds "{{Cue}}".
            out.append(textTemplate.substr(at, open + 1 - at));
            at = open + 1;
            continue;
        }
        out.append(textTemplate.substr(at, open - at));
        out.append(*value);
        // Continues behind the placeholder in the template, not in the output: with Cue as "7",
        // "A{{Cue}}B" goes on at 8 and gives "A7B".
        at = close + 2;
    }
    out.append(textTemplate.substr(std::min(at, textTemplate.size())));
    return out;
}

bool Uses(std::string_view textTemplate, std::string_view name) {
    // Steps by one character, not two, so overlapping braces are tried as well: for Cue in
    // "{{{Cue}}" position 0 fails and position 1 matches.
    for (std::size_t at = textTemplate.find("{{"); at != std::string_view::npos;
         at = textTemplate.find("{{", at + 1)) {
        const std::size_t end = at + 2 + name.size();
        if (end + 2 <= textTemplate.size() && textTemplate.substr(end, 2) == "}}" &&
            EqualsIgnoringAsciiCase(textTemplate.substr(at + 2, name.size()), name))
            return true;
    }
    return false;
}

}  // namespace OBSText
