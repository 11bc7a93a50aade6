/*
 * Turns the settings into indented JSON text and reads such text back into them. FormatPreferences
 * assembles the text from members that are already serialised, so member order, indentation and
 * the form of fractions are decided here. Reading takes two calls: ParsePreferencesText replaces
 * non-finite numbers and parses, then ApplyPreferences looks up one key after another. A missing
 * or mistyped value gives way either to a fixed default or to what the settings object already
 * holds, depending on the key. File locations pass through a shell-escaped form in both
 * directions.
 */
#include "prefs/PreferencesFormat.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "platform/Variant.h"
#include "prefs/Preferences.h"

namespace prefs {
namespace {

using platform::Json;

// Member texts in the order they are written; each value is already serialised.
using Members = std::vector<std::pair<std::string, std::string>>;

// Goes through a Json string, which leaves the quotes and escapes to the JSON writer; keys and
// values both need this.
std::string Quote(std::string_view text) { return platform::DumpCompact(Json(std::string(text))); }

std::string Indent(int depth) { return std::string(static_cast<std::size_t>(depth) * 2, ' '); }

// The depth is that of the line the opening brace stands on. The brace itself gets no indent,
// because the caller has already written the key or indent before it; members go one level deeper
// and the closing brace returns to the depth given.
std::string ObjectText(const Members& members, int depth) {
    if (members.empty()) return "{}";
    std::string out = "{\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
        out += Indent(depth + 1) + Quote(members[i].first) + ": " + members[i].second;
        out += i + 1 < members.size() ? ",\n" : "\n";
    }
    return out + Indent(depth) + "}";
}

// Items must already be serialised for depth + 1, since only their first line is indented here.
std::string ArrayText(const std::vector<std::string>& items, int depth) {
    if (items.empty()) return "[]";
    std::string out = "[\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += Indent(depth + 1) + items[i];
        out += i + 1 < items.size() ? ",\n" : "\n";
    }
    return out + Indent(depth) + "]";
}

std::string BooleanText(bool value) { return value ? "true" : "false"; }
std::string IntegerText(std::int64_t value) { return std::to_string(value); }

void AddFraction(Members& members, const char* key, double value) {
    // JSON has no NaN or infinity: leave the member out, and the reader keeps its fallback.
    if (auto text = FormatFraction(value)) members.emplace_back(key, *text);
}

// The depth of 2 matches the nesting in FormatPreferences: root object 0, Position array 1, view
// object 2.
std::string ViewText(const Preferences& p, int n) {
    Members members;
    members.emplace_back("X", IntegerText(p.PositionX[n]));
    members.emplace_back("Y", IntegerText(p.PositionY[n]));
    members.emplace_back("Width", IntegerText(p.PositionWidth[n]));
    members.emplace_back("Height", IntegerText(p.PositionHeight[n]));
    AddFraction(members, "MoviePlayersX", p.PositionMoviePlayersX[n]);
    AddFraction(members, "MoviePlayersY", p.PositionMoviePlayersY[n]);
    members.emplace_back("CueListWidth", IntegerText(p.PositionCueListWidth[n]));
    // Holds the number within 1 to 2 and writes it as a fraction: a stored 0 becomes 1.0, a stored
    // 5 becomes 2.0.
    double selected = std::min(2.0, std::max(1.0, static_cast<double>(p.PositionSelectedMP[n])));
    AddFraction(members, "SelectedPlayer", selected);
    return ObjectText(members, 2);
}

bool IsSpecialToShell(char c) {
    static constexpr std::string_view kSpecial = " \t\n\r\\'\"`$&*()[]{};|<>?!#~";
    return kSpecial.find(c) != std::string_view::npos;
}

// Gives a pointer into the object, not a copy, so it is valid only while the object lives
// unchanged. Null stands for a missing key, and the Read functions accept it, so a lookup and its
// type check chain without a test between them.
const Json* Member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> ReadText(const Json* value) {
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> ReadBoolean(const Json* value) {
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

// Whole numbers count too: a 1 in the file reads as 1.0.
std::optional<double> ReadReal(const Json* value) {
    if (!value || !value->is_number()) return std::nullopt;
    double number = value->get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

// A fraction is truncated toward zero; a number beyond the range saturates.
std::optional<std::int64_t> ReadInteger(const Json* value) {
    if (!value) return std::nullopt;
    // The library counts unsigned values as integers as well, so they are excluded here and capped
    // below instead of wrapping to a negative number.
    if (value->is_number_integer() && !value->is_number_unsigned())
        return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        auto number = value->get<std::uint64_t>();
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        // 18446744073709551615 becomes 9223372036854775807.
        return static_cast<std::int64_t>(std::min(number, kMax));
    }
    if (auto real = ReadReal(value)) return platform::Variant::DoubleToInt64(*real);
    return std::nullopt;
}

// Each field falls back to its own current value, so an entry with only some of the keys changes
// only those fields.
void ApplyView(const Json& entry, Preferences& p, int n) {
    p.PositionX[n] = ReadInteger(Member(entry, "X")).value_or(p.PositionX[n]);
    p.PositionY[n] = ReadInteger(Member(entry, "Y")).value_or(p.PositionY[n]);
    p.PositionWidth[n] = ReadInteger(Member(entry, "Width")).value_or(p.PositionWidth[n]);
    p.PositionHeight[n] = ReadInteger(Member(entry, "Height")).value_or(p.PositionHeight[n]);
    p.PositionCueListWidth[n] =
        ReadInteger(Member(entry, "CueListWidth")).value_or(p.PositionCueListWidth[n]);
    p.PositionMoviePlayersX[n] =
        ReadReal(Member(entry, "MoviePlayersX")).value_or(p.PositionMoviePlayersX[n]);
    p.PositionMoviePlayersY[n] =
        ReadReal(Member(entry, "MoviePlayersY")).value_or(p.PositionMoviePlayersY[n]);
    double selected = ReadReal(Member(entry, "SelectedPlayer"))
                          .value_or(static_cast<double>(p.PositionSelectedMP[n]));
    // Clamping comes before the cast, since converting a double outside the integer's range is
    // undefined. 1.7 gives 1, 9 gives 2 and -3 gives 1.
    p.PositionSelectedMP[n] = static_cast<std::int64_t>(std::min(2.0, std::max(1.0, selected)));
}

void ApplyFileLocation(const Json& root, const char* key,
                       std::optional<std::filesystem::path>& location) {
    // A missing key or a value that is no string leaves the location alone, while a string that
    // PathFromShellPath rejects clears it.
    if (auto text = ReadText(Member(root, key))) location = PathFromShellPath(*text);
}

// The position must not exceed the text's size, or substr throws. Near the end substr returns
// fewer characters, which simply compare unequal.
bool StartsWith(std::string_view text, std::size_t at, std::string_view word) {
    return text.substr(at, word.size()) == word;
}

// A number token that only a double's infinity can hold (1e400), in the C locale.
bool IsOverflowingNumber(const std::string& token) {
    // Created on the first call and kept. Under a locale with a decimal comma, parsing would stop
    // at the point in 1.5e400 and the test for a fully consumed token would fail.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char* end = nullptr;
    double value = strtod_l(token.c_str(), &end, cLocale);
    return end == token.c_str() + token.size() && std::isinf(value);
}

// JSON has no NaN or infinity, but writers produce them: a number too large for a double, or
// the bare words NaN and Infinity. They become null, which every reader takes as absent, so one
// such value does not cost the rest of the file.
std::string NullForNonFiniteNumbers(std::string_view text) {
    static constexpr std::string_view kNumberCharacters = "0123456789+-.eE";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // Strings are copied whole, so a NaN or 1e400 inside a quoted text stays as it is. A
        // backslash skips two characters, which keeps an escaped quote from ending the string.
        if (c == '"') {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            // An unclosed string, or a backslash as the last character, can carry the index past
            // the text; the cap keeps it in range, and the parser then meets the broken string.
            end = std::min(end + 1, text.size());
            out.append(text.substr(i, end - i));
            i = end;
        } else if (StartsWith(text, i, "NaN") || StartsWith(text, i, "-NaN")) {
            // The signed words have to be matched before the number branch, which would otherwise
            // take their minus sign as a token of its own.
            out += "null";
            i += c == '-' ? 4 : 3;
        } else if (StartsWith(text, i, "Infinity") || StartsWith(text, i, "-Infinity")) {
            out += "null";
            i += c == '-' ? 9 : 8;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i;
            while (end < text.size() && kNumberCharacters.find(text[end]) != std::string_view::npos)
                ++end;
            std::string token(text.substr(i, end - i));
            // Only overflow is replaced. A malformed token such as 1-2 is copied unchanged and
            // left to the parser.
            out += IsOverflowingNumber(token) ? "null" : token;
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> FormatFraction(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    // Large enough for the widest double in fixed form with fifteen decimals.
    char buffer[400];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 15);
    if (result.ec != std::errc()) return std::nullopt;
    std::string text(buffer, result.ptr);
    auto point = text.find('.');
    std::size_t last = text.find_last_not_of('0');
    // Cuts trailing zeros but keeps one digit after the point. 0.500000000000000 has its last
    // nonzero digit at index 2 and becomes 0.5; in 2.000000000000000 the search stops at the
    // point, and point + 1 saves one zero, giving 2.0.
    text.erase(std::max(last, point + 1) + 1);
    // A value that rounds to zero is written without a sign.
    if (text == "-0.0") text = "0.0";
    return text;
}

std::string ShellPath(const std::filesystem::path& path) {
    std::string out;
    for (char c : path.string()) {
        if (IsSpecialToShell(c)) out += '\\';
        out += c;
    }
    return out;
}

std::optional<std::filesystem::path> PathFromShellPath(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            if (++i == text.size()) return std::nullopt;
            // The escaped character is taken literally, whatever it is: a backslash before n gives
            // the letter n, not a line break.
            c = text[i];
        }
        if (c == '\0') return std::nullopt;
        plain += c;
    }
    if (plain.empty() || plain.front() != '/') return std::nullopt;
    return std::filesystem::path(plain);
}

std::string FormatPreferences(const Preferences& p) {
    Members root;
    // An unset location is left out altogether, and ApplyPreferences then keeps the one it has.
    if (p.FileLocation1) root.emplace_back("FileLocation1", Quote(ShellPath(*p.FileLocation1)));
    if (p.FileLocation2) root.emplace_back("FileLocation2", Quote(ShellPath(*p.FileLocation2)));
    root.emplace_back("EOSIP", Quote(p.EOSIP));
    root.emplace_back("EOSUser", IntegerText(p.EOSUser));
    root.emplace_back("EOSUseSLIP", BooleanText(p.EOSUseSLIP));
    root.emplace_back("OBSIP", Quote(p.OBSIP));
    root.emplace_back("OBSPort", IntegerText(p.OBSPort));
    // With no lags the member is omitted, which reads back as an empty map because
    // ApplyPreferences clears it first.
    if (!p.OBSRecordStartLags.empty()) {
        Members lags;
        for (const auto& [version, seconds] : p.OBSRecordStartLags)
            AddFraction(lags, version.c_str(), seconds);
        root.emplace_back("OBSRecordStartLags", ObjectText(lags, 1));
    }
    root.emplace_back("CreateChaptersForCues", BooleanText(p.CreateChaptersForCues));
    root.emplace_back("CreateChaptersForScenes", BooleanText(p.CreateChaptersForScenes));
    root.emplace_back("InvertScrollWheel", BooleanText(p.InvertScrollDirection));
    std::vector<std::string> views;
    for (int n = 0; n < Preferences::kViewCount; ++n) views.push_back(ViewText(p, n));
    root.emplace_back("Position", ArrayText(views, 1));
    root.emplace_back("StopRecordingOnBack", BooleanText(p.StopRecordingOnBack));
    root.emplace_back("StopRecordingOnBackPrompt", BooleanText(p.StopRecordingOnBackPrompt));
    root.emplace_back("StopRecordingOnGoToCue", BooleanText(p.StopRecordingOnGoToCue));
    root.emplace_back("StopRecordingOnGoToCuePrompt", BooleanText(p.StopRecordingOnGoToCuePrompt));
    root.emplace_back("PulseWhenRecording", BooleanText(p.PulseWhenRecording));
    return ObjectText(root, 0);
}

std::optional<platform::Json> ParsePreferencesText(std::string_view text) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Json::object();
    // Exceptions are switched off, so a syntax error yields a discarded value, tested on the next
    // line.
    Json root = Json::parse(NullForNonFiniteNumbers(text), nullptr, false);
    if (root.is_discarded() || !root.is_object()) return std::nullopt;
    return root;
}

// The root must be an object, as ParsePreferencesText ensures. An empty one is valid: it resets
// the settings with fixed defaults and leaves the others untouched.
void ApplyPreferences(const platform::Json& root, Preferences& p) {
    p.EOSIP = ReadText(Member(root, "EOSIP")).value_or("10.101.31.101");
    p.EOSUser = ReadInteger(Member(root, "EOSUser")).value_or(1);
    p.EOSUseSLIP = ReadBoolean(Member(root, "EOSUseSLIP")).value_or(true);
    p.OBSIP = ReadText(Member(root, "OBSIP")).value_or("127.0.0.1");
    p.OBSPort = ReadInteger(Member(root, "OBSPort")).value_or(4455);
    // The file's lags replace the old ones rather than merging with them.
    p.OBSRecordStartLags.clear();
    if (const Json* lags = Member(root, "OBSRecordStartLags"); lags && lags->is_object()) {
        for (const auto& [version, seconds] : lags->items()) {
            const std::optional<double> lag = ReadReal(&seconds);
            // Lags from 0 to 5 inclusive are accepted, under names of at most 64 bytes; an entry
            // outside these limits is dropped without affecting its neighbours.
            if (lag && *lag >= 0 && *lag <= 5 && version.size() <= 64)
                p.OBSRecordStartLags[version] = *lag;
        }
    }
    p.CreateChaptersForCues = ReadBoolean(Member(root, "CreateChaptersForCues")).value_or(false);
    p.CreateChaptersForScenes = ReadBoolean(Member(root, "CreateChaptersForScenes")).value_or(true);

    if (const Json* views = Member(root, "Position"); views && views->is_array()) {
        // Surplus entries are ignored, and views beyond a shorter array keep their values.
        auto count = std::min<std::size_t>(views->size(), Preferences::kViewCount);
        for (std::size_t i = 0; i < count; ++i) {
            const Json& entry = (*views)[i];
            // Any entry but an object lacks every key: its slot keeps its values.
            if (entry.is_object()) ApplyView(entry, p, static_cast<int>(i));
        }
    }

    // For settings without a fixed default: the fallback is the current value.
    auto keep = [&root](const char* key, bool& setting) {
        setting = ReadBoolean(Member(root, key)).value_or(setting);
    };
    keep("StopRecordingOnBack", p.StopRecordingOnBack);
    keep("StopRecordingOnBackPrompt", p.StopRecordingOnBackPrompt);
    keep("StopRecordingOnGoToCue", p.StopRecordingOnGoToCue);
    keep("StopRecordingOnGoToCuePrompt", p.StopRecordingOnGoToCuePrompt);

    p.InvertScrollDirection = ReadBoolean(Member(root, "InvertScrollWheel")).value_or(false);
    // Derived from the direction just read and never written to the file, so it must be set after
    // that line.
    p.ScrubSpeed = p.InvertScrollDirection ? -0.5 : 0.5;

    keep("PulseWhenRecording", p.PulseWhenRecording);

    ApplyFileLocation(root, "FileLocation1", p.FileLocation1);
    ApplyFileLocation(root, "FileLocation2", p.FileLocation2);
}

}  // namespace prefs
