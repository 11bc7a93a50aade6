#include "osc/OSCAddressPattern.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <utility>

#include "platform/Text.h"

namespace ObrelOSC {
namespace {

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::shared_ptr<QRegularExpression> Compile(std::string_view part) {
    return std::make_shared<QRegularExpression>(FromUtf8(AddressPattern::Translate(part)),
                                                QRegularExpression::CaseInsensitiveOption);
}

std::size_t CountParts(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '/')) + 1;
}

}  // namespace

bool EqualsIgnoringAsciiCaseUnicode(std::string_view a, std::string_view b) {
    return FromUtf8(a).compare(FromUtf8(b), Qt::CaseInsensitive) == 0;
}

std::string AddressPattern::Translate(std::string_view part) {
    // In this order: escapes first, so the wildcards' own output is not escaped again.
    static constexpr std::pair<std::string_view, std::string_view> kReplacements[] = {
        {"\\", "\\\\"}, {".", "\\."}, {"^", "\\^"}, {"(", "\\("}, {")", "\\)"}, {"|", "\\|"},
        {"?", "."},     {"*", ".*"},  {"[!", "[^"}, {"{", "("},   {",", "|"},   {"}", ")"},
    };
    std::string text(part);
    for (const auto& [from, to] : kReplacements) ReplaceAll(text, from, to);
    return "^" + text + "$";
}

AddressPattern::AddressPattern(std::string_view pattern) : partCount_(CountParts(pattern)) {
    std::size_t slash = pattern.find('/');
    while (slash != std::string_view::npos) {
        const std::size_t next = pattern.find('/', slash + 1);
        const std::string_view text = pattern.substr(
            slash + 1, next == std::string_view::npos ? std::string_view::npos : next - slash - 1);
        Part part;
        part.text = std::string(text);
        part.literal = text.find_first_of("\\.^()|?*[]{},+$") == std::string_view::npos;
        part.ascii = IsAscii(text);
        // A literal ASCII part needs the expression only for non-ASCII addresses, where
        // Unicode case folding decides; it is built the first time one arrives.
        if (!part.literal || !part.ascii) part.expression = Compile(text);
        parts_.push_back(std::move(part));
        slash = next;
    }
}

AddressPattern::~AddressPattern() = default;
AddressPattern::AddressPattern(AddressPattern&&) noexcept = default;
AddressPattern& AddressPattern::operator=(AddressPattern&&) noexcept = default;

bool AddressPattern::PartMatches(const Part& part, std::string_view addressPart) const {
    if (part.literal && part.ascii) {
        if (addressPart.size() == part.text.size() &&
            platform::EqualsIgnoringAsciiCase(part.text, addressPart))
            return true;
        if (IsAscii(addressPart)) return false;
    }
    if (!part.expression) part.expression = Compile(part.text);
    // An expression that does not compile (an unbalanced "[" or "{") matches nothing.
    if (!part.expression->isValid()) return false;
    return part.expression->match(FromUtf8(addressPart)).hasMatch();
}

bool AddressPattern::Matches(std::string_view address, bool matchDescendants) const {
    // Parts first: most addresses differ from a pattern early, and then need no counting.
    std::size_t slash = FindSlash(address);
    for (const Part& part : parts_) {
        if (slash == std::string_view::npos) return false;
        const std::size_t next = FindSlash(address, slash + 1);
        const std::string_view addressPart = address.substr(
            slash + 1, next == std::string_view::npos ? std::string_view::npos : next - slash - 1);
        // A literal part of another length cannot match an ASCII address part: the common
        // miss, decided here without a call.
        if (part.literal && part.ascii && addressPart.size() != part.text.size() &&
            IsAscii(addressPart))
            return false;
        if (!PartMatches(part, addressPart)) return false;
        slash = next;
    }
    const std::size_t addressParts = CountParts(address);
    return matchDescendants ? addressParts >= partCount_ : addressParts == partCount_;
}

}  // namespace ObrelOSC
