#pragma once
// OBS text sources filled from named text variables: the variable store, the reading of OBS's
// input list and the expansion of a template. No socket: the link and the benchmark call these.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Json.h"

namespace OBSText {

// Text-variable name to value. Names compare ignoring letter case and are kept in the order they
// came; values compare exactly.
class VariableStore {
public:
    // The value under name, or null when there is none.
    const std::string* Find(std::string_view name) const;
    // Stores value; false when it equals the stored one, or when the name is new and the store
    // is full.
    bool Assign(std::string_view name, std::string_view value);
    // Names in the order they came.
    std::vector<std::string> Names() const;
    std::size_t Size() const { return entries_.size(); }
    bool IsFull() const { return entries_.size() >= kMaxVariables; }

    static constexpr std::size_t kMaxVariables = 4096;

private:
    std::vector<std::pair<std::string, std::string>> entries_;
    std::unordered_map<std::string, std::size_t> index_;  // lower-case name to entry
};

// A text source of this program, as OBS's input list names it.
struct TextInput {
    // Its inputUuid when OBS gives one, else its inputName.
    std::string Key;
    bool ByUuid = false;
    std::string Template;
    bool operator==(const TextInput&) const = default;
};

struct InputList {
    std::vector<TextInput> Inputs;
    // More sources than kMaxTextInputs were offered; the rest were ignored.
    bool Truncated = false;
};

constexpr std::size_t kMaxTextInputs = 1000;
constexpr std::string_view kPrefix = "zevrin:";

// The text sources in a GetInputList answer, or nothing when it holds no "inputs" array.
// Elements that are not objects or have members of the wrong type are skipped.
std::optional<InputList> ReadInputList(const platform::Json& responseData);

// The template with every "{{name}}" that names a variable replaced by its value, in one scan
// from left to right: inserted text is never searched again. Unknown names stay as typed.
std::string Expand(std::string_view textTemplate, const VariableStore& variables);

// Whether the template holds the placeholder of name, ignoring letter case.
bool Uses(std::string_view textTemplate, std::string_view name);

}  // namespace OBSText
