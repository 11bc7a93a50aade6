#pragma once
// An OSC address pattern compiled part by part. Each part is translated into an anchored
// regular expression (? . * .* [!  [^ {a,b} (a|b); other regular-expression characters keep
// their meaning) and compared without regard to letter case. Parts without any special
// character are compared directly, which is what the expression would do, only faster.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"

class QRegularExpression;

namespace ObrelOSC {

class AddressPattern {
public:
    explicit AddressPattern(std::string_view pattern);
    ~AddressPattern();
    AddressPattern(AddressPattern&&) noexcept;
    AddressPattern& operator=(AddressPattern&&) noexcept;

    // Parts are split at every "/", part 1 (before the first "/") is never compared. The
    // address needs as many parts as the pattern, or at least as many with descendants.
    bool Matches(std::string_view address, bool matchDescendants) const;

    // The regular expression one pattern part becomes.
    static std::string Translate(std::string_view part);

private:
    struct Part {
        std::string text;
        bool literal = false;
        bool ascii = false;
        // Null for a literal ASCII part until a non-ASCII address needs it.
        mutable std::shared_ptr<QRegularExpression> expression;
    };
    bool PartMatches(const Part& part, std::string_view addressPart) const;

    std::size_t partCount_ = 0;
    std::vector<Part> parts_;  // parts 2 to N
};

// The position of the first "/" at or after from, or npos; addresses are short, so a plain
// loop beats a library call.
inline std::size_t FindSlash(std::string_view text, std::size_t from = 0) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '/') return i;
    }
    return std::string_view::npos;
}

// Address parts are a few bytes long: a plain loop that stops early beats a vectorised one.
inline bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Both compared by Unicode case folding: what EqualsFoldingCase falls back on.
bool EqualsIgnoringAsciiCaseUnicode(std::string_view a, std::string_view b);

// Letter case ignored; non-ASCII text is compared by Unicode case folding. Inline: the
// delegate tree compares a name with a part of every address it dispatches.
inline bool EqualsFoldingCase(std::string_view a, std::string_view b) {
    if (a.size() == b.size()) {
        std::size_t i = 0;
        while (i < a.size() && static_cast<unsigned char>(a[i] | b[i]) < 0x80) {
            if (platform::LowerAscii(a[i]) != platform::LowerAscii(b[i])) return false;
            ++i;
        }
        if (i == a.size()) return true;
    } else if (IsAscii(a) && IsAscii(b)) {
        return false;
    }
    return EqualsIgnoringAsciiCaseUnicode(a, b);
}

}  // namespace ObrelOSC
