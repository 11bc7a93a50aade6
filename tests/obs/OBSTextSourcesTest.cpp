// The socket-free parts of the text sources: the variable store, the input list and expansion.
#include <gtest/gtest.h>

#include "obs/OBSTextSources.h"

using namespace OBSText;
using platform::Json;

namespace {

// Passing null for uuid or kind leaves that field out of the element, which is how the tests build
// rows with a field missing. The versioned inputKind is set in every row, so a row dropped for its
// kind is judged by unversionedInputKind alone.
Json Source(const char* name, const char* uuid = nullptr, const char* kind = "text_ft2_source") {
    Json element = {{"inputKind", "text_ft2_source_v2"}, {"inputName", name}};
    if (kind) element["unversionedInputKind"] = kind;
    if (uuid) element["inputUuid"] = uuid;
    return element;
}

}  // namespace

TEST(OBSTextInputList, ReadsOurSourcesAndSkipsTheRest) {
    // Malformed rows stand between good ones, so a reader that gave up at the first bad row would
    // lose the final uuid-3 entry.
    Json inputs = Json::array({
        Source("ZEVRIN: {{Cue}}"),                  // prefix in capitals
        Source("  \tzevrin:  padded  ", "uuid-2"),  // blanks before the prefix
        Source("zevrin:"),                          // the prefix alone
        Source("zevrin: wrong kind", nullptr, "color_source"),
        Source("zevrin: kind missing", nullptr, nullptr),
        Json{{"unversionedInputKind", "text_ft2_source"}},  // no inputName
        nullptr,
        "a string",
        Json::array({1, 2}),
        Json{{"unversionedInputKind", "text_ft2_source"}, {"inputName", 7}},
        Json{{"unversionedInputKind", "text_ft2_source"},
             {"inputName", "zevrin: x"},
             {"inputUuid", 7}},
        Source("no prefix {{Cue}}"),
        Source("Zevrin: {{Cue}}"),  // differs from the first only in letter case: its own source
        Source("zevrin: after the bad rows", "uuid-3"),
    });
    auto list = ReadInputList(Json{{"inputs", inputs}});
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->Truncated);
    // Each entry holds the key, whether that key is a uuid, and the template. Without a uuid the
    // full input name becomes the key; the template is what follows the prefix, with blanks
    // trimmed from both ends. The row whose uuid is the number 7 is absent: a uuid of the wrong
    // type drops the row and does not fall back to the name.
    const std::vector<TextInput> expected = {
        {"ZEVRIN: {{Cue}}", false, "{{Cue}}"},
        {"uuid-2", true, "padded"},
        {"zevrin:", false, ""},
        {"Zevrin: {{Cue}}", false, "{{Cue}}"},
        {"uuid-3", true, "after the bad rows"},
    };
    EXPECT_EQ(list->Inputs, expected);

    // A missing or non-array "inputs" gives no result at all, while a proper array without
    // matching sources gives an empty list.
    EXPECT_FALSE(ReadInputList(Json::object()));
    EXPECT_FALSE(ReadInputList(Json{{"inputs", "none"}}));
    auto empty = ReadInputList(Json{{"inputs", Json::array({Source("plain")})}});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->Inputs.empty());
}

TEST(OBSTextInputList, KeepsAtMostOneThousandSources) {
    Json inputs = Json::array();
    // The uuids run from 0 to 1000, so keeping the first 1000 rows makes "999" the last key and
    // leaves out "1000".
    for (int i = 0; i < 1001; ++i) inputs.push_back(Source("zevrin: x", std::to_string(i).c_str()));
    auto list = ReadInputList(Json{{"inputs", inputs}});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Inputs.size(), 1000u);
    EXPECT_TRUE(list->Truncated);
    EXPECT_EQ(list->Inputs.back().Key, "999");
}

TEST(OBSTextExpansion, ReplacesPlaceholdersInOneScan) {
    VariableStore variables;
    variables.Assign("Cue", "1 / 12.5");
    variables.Assign("ShowName", "Café – Act 2 ♪");
    variables.Assign("CommandLine", "{{Cue}}");
    // An empty value does not create an unknown name, so the variable is first made with a blank
    // and then emptied. Without this step {{Empty}} would stay in the text as an unknown
    // placeholder.
    variables.Assign("Empty", " ");
    variables.Assign("Empty", "");
    struct Case {
        const char* name;
        const char* textTemplate;
        const char* text;
    };
    const Case cases[] = {
        {"twice", "{{Cue}} and {{Cue}}", "1 / 12.5 and 1 / 12.5"},
        {"other letter case", "{{cUE}}", "1 / 12.5"},
        {"unknown name kept", "{{Nope}} {{Cue}}", "{{Nope}} 1 / 12.5"},
        {"value holding a placeholder is literal", "[{{CommandLine}}]", "[{{Cue}}]"},
        {"the empty value", "a{{Empty}}b", "ab"},
        {"non-ASCII", "{{Cue}} – {{ShowName}}", "1 / 12.5 – Café – Act 2 ♪"},
        {"extra brace", "{{{Cue}}}", "{1 / 12.5}"},
        {"unclosed", "{{Cue", "{{Cue"},
        {"no placeholders", "plain text", "plain text"},
        {"empty template", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Expand(c.textTemplate, variables), c.text);
    }
    // The whole name between the braces is compared, so CueTime does not count as a use of Cue.
    EXPECT_TRUE(Uses("x {{cue}} y", "Cue"));
    EXPECT_FALSE(Uses("x {{CueTime}} y", "Cue"));
}

TEST(OBSTextVariables, NamesIgnoreLetterCaseValuesDoNot) {
    VariableStore variables;
    // Assign returns true only when the store changed, so repeating "act 1" under another spelling
    // gives false while "Act 1" gives true.
    EXPECT_FALSE(variables.Assign("Scene", ""));  // absent reads as empty: nothing made
    EXPECT_EQ(variables.Size(), 0u);
    EXPECT_TRUE(variables.Assign("Scene", "act 1"));
    EXPECT_FALSE(variables.Assign("SCENE", "act 1"));
    EXPECT_TRUE(variables.Assign("scene", "Act 1"));
    ASSERT_NE(variables.Find("sCeNe"), nullptr);
    EXPECT_EQ(*variables.Find("Scene"), "Act 1");
    // The spelling of the first successful assignment is kept, although later ones used "SCENE"
    // and "scene".
    EXPECT_EQ(variables.Names(), std::vector<std::string>{"Scene"});

    // Scene already takes one place, so counting from Size() fills the store exactly to its limit.
    for (std::size_t i = variables.Size(); i < VariableStore::kMaxVariables; ++i)
        ASSERT_TRUE(variables.Assign("CommandLine" + std::to_string(i), "x"));
    EXPECT_FALSE(variables.Assign("OneTooMany", "x"));
    EXPECT_TRUE(variables.Assign("Scene", "Act 2"));  // known names still change
}
