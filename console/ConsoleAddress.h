#pragma once
// Reading console addresses: "/"-separated fields numbered from 1 (field 1 is the empty text
// before the leading "/"), letter case ignored in comparisons, and the numbers the console
// writes into fields and that we write into request addresses.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ConsoleAddress {
public:
    explicit ConsoleAddress(std::string address);

    const std::string& Text() const { return text_; }
    // Counts every field, the empty first one included: /eos/out/user has 4.
    std::size_t FieldCount() const { return fields_.size(); }
    // Field by number from 1; the empty text beyond the last field.
    std::string_view Field(std::size_t number) const;
    // Compares a field with a word, ignoring letter case.
    bool FieldIs(std::size_t number, std::string_view word) const;

private:
    std::string text_;
    std::vector<std::pair<std::size_t, std::size_t>> fields_;  // offset, length
};

// The decimal number at the start of a text (an optional "-", digits, optionally "." and more
// digits), read as a Double; 0 when the text does not begin with one. Nothing (drop the message)
// when the number is too large to hold: it is never cast.
std::optional<double> LeadingNumber(std::string_view text);

// A Double truncated toward zero, when it fits a 32-bit integer; nothing otherwise.
std::optional<std::int32_t> TruncatedInt32(double value);

// A whole text of at most nine digits (a list index, a cue in a range); nothing otherwise.
std::optional<std::int64_t> WholeNumber(std::string_view text);

// A whole text that is a plain decimal number (digits, optionally "." and digits).
bool IsPlainDecimal(std::string_view text);

// The default number-to-text conversion: "." separator, no grouping, no trailing zeros,
// no separator for a whole number (5, 5.5, 0.25).
std::string PlainNumberText(double value);

// A cue number for a request: at most three decimals, exact halves away from zero, without
// trailing zeros, always with an integer digit (5, 1.235, 0.5).
// Nothing for a non-finite value or one too large to write as plain digits.
std::optional<std::string> CueNumberText(double value);
