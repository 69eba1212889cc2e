#pragma once
// Text formatting with positional placeholders, and the rounding that goes with numbers in text.
//
// Format("{0} took {1} damage. HP: {2}", name, hit, hp):
// - `{N}` is replaced by argument N (from 0); a placeholder may repeat and come in any order.
// - `{{` and `}}` write one literal brace.
// - Integers print as usual; float and double print as the shortest text that reads back to the
//   same value (0.1f -> "0.1", 2.0 -> "2", 1e20 -> "1e+20", NaN -> "nan", infinity -> "inf");
//   bool prints "True" / "False"; char prints the character; a null const char* prints nothing.
// - There are no width, alignment or number specs ("{0,5}", "{0:F2}"): write numbers with
//   FormatFixed below and pass the text.
// - A bad pattern never throws: every faulty part (a '{' with no closing '}', a lone '}', an empty
//   "{}", a non-numeric "{x}", "{5}" with no argument 5) is left in the text as written, the good
//   placeholders are still filled in, and ONE warning line names the quoted pattern and each fault.
// Arguments are viewed, not copied: a FormatArg is only valid while the value it came from lives,
// which Format guarantees for its own call.
#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace engine {

// const char*, char arrays and std::string are carried as string_view.
using FormatArg = std::variant<int64_t, uint64_t, double, float, bool, char, std::string_view>;

namespace detail {

template <typename T>
FormatArg ToFormatArg(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v;
  } else if constexpr (std::is_same_v<T, char>) {
    return v;
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return static_cast<int64_t>(v);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<uint64_t>(v);
  } else if constexpr (std::is_same_v<T, float>) {
    return v;
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(v);
  } else if constexpr (std::is_convertible_v<const T&, const char*>) {
    const char* s = v;
    return std::string_view(s ? s : "");
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string_view(v);
  } else {
    static_assert(std::is_void_v<T>, "Format takes numbers, bool, char and strings; convert other values first");
    return int64_t{0};
  }
}

}  // namespace detail

// The one place that formats; Format only gathers its arguments for it.
std::string FormatArgs(std::string_view pattern, std::span<const FormatArg> args);

template <typename... A>
std::string Format(std::string_view pattern, const A&... args) {
  const std::array<FormatArg, sizeof...(A)> list{detail::ToFormatArg(args)...};
  return FormatArgs(pattern, list);
}

// Nearest integer; a half goes to the even neighbour (0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -2.5 -> -2).
// Whatever the floating-point rounding mode. Clamps to the int range; NaN gives 0.
int RoundHalfToEven(double v);
// Nearest integer; a half goes away from zero (0.5 -> 1, 12.5 -> 13, -12.5 -> -13). Clamps to the
// int range; NaN gives 0.
int RoundHalfAwayFromZero(double v);

// v with exactly `decimals` digits after the point, a half going away from zero:
// FormatFixed(12.5, 0) == "13", FormatFixed(0.125, 2) == "0.13", FormatFixed(5, 2) == "5.00".
// What is rounded is the value's shortest text (the one Format prints), not its binary expansion:
// 2.675 is stored a hair below 2.675 yet reads "2.675", so it gives "2.68", as a player reading the
// number would expect. The float overload rounds the float's own shortest text, so
// FormatFixed(1.005f, 2) == "1.01" although the float widened to double is 1.00499999...
// A result that rounds to zero has no minus sign ("0.00"). NaN and infinities print as Format does.
// decimals is held within 0..100; a value outside logs a warning.
std::string FormatFixed(double v, int decimals);
std::string FormatFixed(float v, int decimals);
template <std::integral I>
std::string FormatFixed(I v, int decimals) {
  return FormatFixed(static_cast<double>(v), decimals);
}

}  // namespace engine
