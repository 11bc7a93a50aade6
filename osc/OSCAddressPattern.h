#pragma once
// An OSC address pattern compiled part by part. Each part is translated into an anchored
// regular expression (? . * .* [!  [^ {a,b} (a|b); other regular-expression characters keep
// their meaning) and compared without regard to letter case. Parts without any special
// character are compared directly, which is what the expression would do, only faster.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// Letter case ignored; non-ASCII text is compared by Unicode case folding.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace ObrelOSC
