#pragma once
// Numbers as the views show them, from a small pattern language: '0' a digit always shown, '#'
// a digit shown only when it is not a trailing zero of the fraction (before the point: not a
// leading zero), '%' multiplies by 100, a bare point is dropped, every other character is
// literal. Examples: "0.###", "#.###", "0.## s", "0%", "0.00 s", "0.0 s", "0.0#", "00".
// The point is a point in every locale; exact halves round away from zero; a non-finite value
// reads as 0; "-0" reads "0".
#include <string>
#include <string_view>

namespace platform {

std::string FormatNumber(double value, std::string_view pattern);

}  // namespace platform
