#include "engine/core/format.h"

#include <fmt/args.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <iterator>

#include "engine/core/log.h"

namespace engine {
namespace {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};

// The pattern rewritten for fmt: good placeholders as "{N}", everything else escaped so that fmt
// writes it as it stands. fmt then never sees anything it could throw on.
struct Checked {
  std::string fmtPattern;
  std::string faults;  // "; "-separated
};

void AddFault(std::string& faults, std::string_view what) {
  if (!faults.empty()) faults += "; ";
  faults += what;
}

void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    out += c;
    if (c == '{' || c == '}') out += c;
  }
}

Checked Check(std::string_view pattern, size_t argCount) {
  Checked r;
  r.fmtPattern.reserve(pattern.size() + 8);
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '}') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '}') {
        r.fmtPattern += "}}";
        i += 2;
        continue;
      }
      AddFault(r.faults, fmt::format("'}}' at {} has no opening '{{' (write \"}}}}\" for a brace)", i));
      r.fmtPattern += "}}";
      ++i;
      continue;
    }
    if (c != '{') {
      r.fmtPattern += c;
      ++i;
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
      r.fmtPattern += "{{";
      i += 2;
      continue;
    }
    // A placeholder runs to the next '}'; meeting another '{' first means this one is never closed,
    // and the scan goes on after it so that a later good placeholder is still filled in.
    const size_t end = pattern.find_first_of("{}", i + 1);
    if (end == std::string_view::npos || pattern[end] == '{') {
      AddFault(r.faults, fmt::format("'{{' at {} has no closing '}}'", i));
      r.fmtPattern += "{{";
      ++i;
      continue;
    }
    const std::string_view inner = pattern.substr(i + 1, end - i - 1);
    const std::string_view whole = pattern.substr(i, end - i + 1);
    size_t index = 0;
    const auto [ptr, ec] = std::from_chars(inner.data(), inner.data() + inner.size(), index);
    const bool numeric = !inner.empty() && ec != std::errc::invalid_argument && ptr == inner.data() + inner.size();
    if (inner.empty()) {
      AddFault(r.faults, "placeholder \"{}\" has no argument index (write {0}, {1}, ...)");
      AppendEscaped(r.fmtPattern, whole);
    } else if (!numeric) {
      AddFault(r.faults, fmt::format("placeholder \"{}\" is not an argument index like {{0}}", whole));
      AppendEscaped(r.fmtPattern, whole);
    } else if (ec == std::errc::result_out_of_range || index >= argCount) {
      AddFault(r.faults, fmt::format("placeholder \"{}\" has no argument ({} given)", whole, argCount));
      AppendEscaped(r.fmtPattern, whole);
    } else {
      // Written back as fmt wants it: "{007}" would be a fmt error, "{7}" is not.
      fmt::format_to(std::back_inserter(r.fmtPattern), "{{{}}}", index);
    }
    i = end + 1;
  }
  return r;
}

int ClampToInt(double rounded) {
  if (std::isnan(rounded)) return 0;
  if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(rounded);
}

int HeldDecimals(int decimals) {
  constexpr int kMaxDecimals = 100;
  if (decimals >= 0 && decimals <= kMaxDecimals) return decimals;
  const int held = std::clamp(decimals, 0, kMaxDecimals);
  Log::Warning(fmt::format("FormatFixed: {} decimals is outside 0..{}; writing {}", decimals, kMaxDecimals, held));
  return held;
}

// c + text; written out because GCC 12 warns falsely (-Wrestrict) on inserting at the front.
std::string Prefixed(char c, const std::string& text) {
  std::string r;
  r.reserve(text.size() + 1);
  r += c;
  r += text;
  return r;
}

// Rounds the shortest decimal text of a finite value, given as its digits and the power of ten of
// the first digit, to `decimals` places, a half going away from zero.
std::string FixedFromDigits(bool negative, std::string digits, int exponent, int decimals) {
  // Kept digits: those down to the last decimal place. Fewer than none means the value is below
  // half a unit of that place.
  const long keep = static_cast<long>(exponent) + 1 + decimals;
  if (keep < 0) return FixedFromDigits(false, std::string(1, '0'), 0, decimals);
  if (keep < static_cast<long>(digits.size())) {
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
      long k = keep - 1;
      while (k >= 0 && digits[k] == '9') digits[k--] = '0';
      if (k >= 0) {
        ++digits[k];
      } else {
        digits = Prefixed('1', digits);
        ++exponent;
      }
    }
    if (digits.empty()) return FixedFromDigits(false, std::string(1, '0'), 0, decimals);  // rounded down to zero
  }
  // digits[0] stands at 10^exponent; write the integer part, then exactly `decimals` places.
  std::string out;
  const long intDigits = static_cast<long>(exponent) + 1;
  if (intDigits <= 0) {
    out += '0';
  } else {
    for (long k = 0; k < intDigits; ++k) out += k < static_cast<long>(digits.size()) ? digits[k] : '0';
  }
  if (decimals > 0) {
    out += '.';
    for (long p = 0; p < decimals; ++p) {
      const long k = intDigits + p;
      out += k >= 0 && k < static_cast<long>(digits.size()) ? digits[k] : '0';
    }
  }
  const bool zero = out.find_first_not_of("0.") == std::string::npos;
  return negative && !zero ? Prefixed('-', out) : out;
}

template <typename F>
std::string FormatFixedImpl(F v, int decimals) {
  decimals = HeldDecimals(decimals);
  if (!std::isfinite(v)) return fmt::format("{}", v);
  // The shortest scientific text, e.g. "-2.675e+00": it reads back to v, and it is what Format shows.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string_view text(buf, res.ptr - buf);
  const bool negative = text.front() == '-';
  const size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
    if (c != '.') digits += c;
  int exponent = 0;
  const std::string_view exp = text.substr(e + 1);
  std::from_chars(exp.data() + (exp.front() == '+' ? 1 : 0), exp.data() + exp.size(), exponent);
  return FixedFromDigits(negative, std::move(digits), exponent, decimals);
}

}  // namespace

std::string FormatArgs(std::string_view pattern, std::span<const FormatArg> args) {
  Checked checked = Check(pattern, args.size());
  std::string out;
  try {
    fmt::dynamic_format_arg_store<fmt::format_context> store;
    store.reserve(args.size(), 0);
    for (const FormatArg& a : args) {
      std::visit(Overload{[&](bool b) { store.push_back(std::string_view(b ? "True" : "False")); },
                          [&](const auto& x) { store.push_back(x); }},
                 a);
    }
    out = fmt::vformat(checked.fmtPattern, store);
  } catch (const fmt::format_error& e) {
    // Check leaves fmt nothing to refuse; should it refuse anyway, the text is still shown.
    AddFault(checked.faults, e.what());
    out = std::string(pattern);
  }
  if (!checked.faults.empty()) Log::Warning(fmt::format("Format: bad pattern \"{}\": {}", pattern, checked.faults));
  return out;
}

int RoundHalfToEven(double v) {
  if (std::isnan(v)) return 0;
  // The fraction v - floor(v) is exact in double, so the tie test is too.
  const double lower = std::floor(v);
  const double fraction = v - lower;
  double r = lower;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0)) r = lower + 1;
  return ClampToInt(r);
}

int RoundHalfAwayFromZero(double v) { return ClampToInt(std::round(v)); }

std::string FormatFixed(double v, int decimals) { return FormatFixedImpl(v, decimals); }
std::string FormatFixed(float v, int decimals) { return FormatFixedImpl(v, decimals); }

}  // namespace engine
