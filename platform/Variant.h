#pragma once
// A value of any kind: nothing, an integer, a double, text, a Boolean, a colour or an object.
// Conversions between kinds always use the C locale, and never leave a value undefined:
// a non-finite or out-of-range double converted to an integer gives 0 for NaN and otherwise
// saturates to the integer's range.
#include <any>
#include <cstdint>
#include <string>
#include <variant>

#include "platform/Colour.h"

namespace platform {

class Variant {
public:
    enum class Kind { Nothing, Integer, Double, Text, Boolean, Colour, Object };

    Variant() = default;
    Variant(std::nullptr_t) {}
    Variant(int value) : value_(static_cast<std::int64_t>(value)) {}
    Variant(unsigned value) : value_(static_cast<std::int64_t>(value)) {}
    Variant(long value) : value_(static_cast<std::int64_t>(value)) {}
    Variant(long long value) : value_(static_cast<std::int64_t>(value)) {}
    Variant(unsigned long value) : value_(static_cast<std::int64_t>(value)) {}
    Variant(unsigned long long value) : value_(static_cast<std::int64_t>(value)) {}
    Variant(double value) : value_(value) {}
    Variant(float value) : value_(static_cast<double>(value)) {}
    Variant(const char* value) : value_(std::string(value)) {}
    Variant(std::string value) : value_(std::move(value)) {}
    Variant(bool value) : value_(value) {}
    Variant(platform::Colour value) : value_(value) {}

    // Any other value is held as an object.
    template <typename T>
    static Variant Object(T value) {
        Variant v;
        v.value_ = std::any(std::move(value));
        return v;
    }

    Kind GetKind() const { return static_cast<Kind>(value_.index()); }
    bool IsNull() const { return GetKind() == Kind::Nothing; }
    bool IsNumeric() const { return GetKind() == Kind::Integer || GetKind() == Kind::Double; }

    std::int64_t ToInt64() const;
    std::int32_t ToInt32() const;  // the low 32 bits of ToInt64
    double ToDouble() const;
    std::string ToString() const;
    bool ToBoolean() const;
    platform::Colour ToColour() const;

    // The held object when it is a T, else null.
    template <typename T>
    const T* ObjectAs() const {
        if (const auto* any = std::get_if<std::any>(&value_)) return std::any_cast<T>(any);
        return nullptr;
    }

    // Saturating conversion used everywhere a double becomes an integer.
    static std::int64_t DoubleToInt64(double value);

private:
    std::variant<std::monostate, std::int64_t, double, std::string, bool, platform::Colour,
                 std::any>
        value_;
};

}  // namespace platform
