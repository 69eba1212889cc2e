/*
 * Checks how positional text patterns are filled, how faulty patterns are reported, and how
 * numbers are rounded to an int or to fixed decimals. Warnings land in a log capture shared
 * between tests, so a test that counts them has to clear it first. Good patterns go through one
 * helper that also demands that nothing was logged, while each faulty pattern must come back
 * readable with exactly one warning. The rounding tests do without the fixture, and only the one
 * for decimals out of range looks at the log.
 */
#include "engine/core/format.h"

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/math/math.h"

namespace engine {
namespace {

// Each case is formatted where the table is built; the name says which one failed.
struct Case {
  const char* name;
  std::string got;
  std::string want;
};

class FormatTest : public ::testing::Test {
 protected:
  // The capture is static and would still hold warnings from an earlier test, which would upset
  // the counts.
  FormatTest() {
    Log::SetConsole(false);
    Log::ClearCapture();
  }
  // The table is an argument, so its Format calls have run before this body starts. The warning
  // count at the end therefore covers every row, but cannot tell which row logged.
  void Expect(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    EXPECT_EQ(Log::Count(LogLevel::Warning), 0u) << "a good pattern logs nothing";
  }
};

TEST_F(FormatTest, PlaceholdersByPosition) {
  // An index picks its argument by position, so arguments may be repeated, reordered or left
  // unused without a warning. "{00}" is read as a number and means the same as "{0}".
  Expect({
      {"in order", Format("{0} / {1}", 3, 10), "3 / 10"},
      {"out of order and repeated", Format("{1} {0} {1}", "a", "b"), "b a b"},
      {"one argument many times", Format("{0}{0}{0}", 7), "777"},
      {"unused arguments", Format("{2}", 0, 1, 2, 3), "2"},
      {"no placeholders", Format("plain text", 1), "plain text"},
      {"empty pattern", Format(""), ""},
      {"leading zeros are the same index", Format("{00}{01}", 'x', 'y'), "xy"},
      {"more arguments than fmt packs inline",
       Format("{15}{0}{14}", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), "15014"},
  });
}

TEST_F(FormatTest, GameTexts) {
  Expect({
      {"meter", Format("{0} / {1}", 42, 100), "42 / 100"},
      {"day counter", Format("Day# {0}  {1}s", 3, 59), "Day# 3  59s"},
      {"percent", Format("<size=150>{0}%</size>", 75), "<size=150>75%</size>"},
      {"damage", Format("{0} took {1} damage. HP: {2}", "Zombie", 12.5f, 87.5f), "Zombie took 12.5 damage. HP: 87.5"},
      {"banner", Format("Banner view paid {0} {1}.", 50, "coins"), "Banner view paid 50 coins."},
      {"multiplier", Format(" Coins multiplied x{0}, new balance: {1}", 2, 1200u),
       " Coins multiplied x2, new balance: 1200"},
      {"apples", Format("[AppleTree] Dropped {0} apples, {1} left.", 3, 0), "[AppleTree] Dropped 3 apples, 0 left."},
      {"wood", Format("Wood # {0}", 17), "Wood # 17"},
  });
}

TEST_F(FormatTest, LiteralBraces) {
  // A doubled brace stands for one literal brace. "{{{0}}}" is read as "{{", then "{0}", then
  // "}}", which gives "{5}".
  Expect({
      {"escaped placeholder", Format("{{0}}", 5), "{0}"},
      {"escaped around a placeholder", Format("{{{0}}}", 5), "{5}"},
      {"lone escapes", Format("}} {{"), "} {"},
      {"json-like", Format("{{\"hp\": {0}}}", 9), "{\"hp\": 9}"},
  });
}

TEST_F(FormatTest, ArgumentKinds) {
  const std::string owned = "owned";
  const std::string_view view = "viewed";
  // A null text pointer has to print as nothing, so callers need not check before formatting.
  const char* nullText = nullptr;
  // Floats print the shortest text that reads back as the same float, so 0.1f gives "0.1" and not
  // the longer digits of its double value. Unsigned char 65 prints as a number, while char 'A'
  // stays a letter. Inserted text is not scanned again, so an argument "{1}" comes out as it is.
  Expect({
      {"float shortest", Format("{0}", 0.1f), "0.1"},
      {"float third", Format("{0}", 1.0f / 3.0f), "0.33333334"},
      {"double shortest", Format("{0}", 0.1), "0.1"},
      {"double whole", Format("{0}", 2.0), "2"},
      {"double third", Format("{0}", 1.0 / 3.0), "0.3333333333333333"},
      {"negative float", Format("{0}", -12.25f), "-12.25"},
      {"large double", Format("{0}", 1e20), "1e+20"},
      {"nan", Format("{0}", std::numeric_limits<double>::quiet_NaN()), "nan"},
      {"infinity", Format("{0} {1}", std::numeric_limits<float>::infinity(), -HUGE_VAL), "inf -inf"},
      {"bools", Format("{0} {1}", true, false), "True False"},
      {"int", Format("{0}", -42), "-42"},
      {"int64 min", Format("{0}", std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {"uint64 max", Format("{0}", std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {"small ints are numbers", Format("{0} {1}", static_cast<unsigned char>(65), static_cast<short>(-3)), "65 -3"},
      {"char is a character", Format("{0}", 'A'), "A"},
      {"strings", Format("{0} {1} {2}", owned, view, "literal"), "owned viewed literal"},
      {"temporary string", Format("[{0}]", std::string("temp")), "[temp]"},
      {"null text is empty", Format("[{0}]", nullText), "[]"},
      {"braces in an argument are not a pattern", Format("{0}", "{1}"), "{1}"},
  });
}

// A bad pattern comes back with the fault left as written, good placeholders filled in, and one
// warning that quotes the pattern and says what is wrong.
TEST_F(FormatTest, BadPatternsWarnOnceAndKeepTheirText) {
  struct Bad {
    const char* pattern;
    std::string want;
    // Only a part of the warning, searched for with Contains.
    const char* fault;
  };
  // Each pattern gets the single argument 5. In "{0 {0}" the first brace meets another '{' before
  // it is closed, so it stays as text and the second placeholder is still filled: "{0 5". The
  // index of 23 nines must not wrap round to a valid one; it is reported as having no argument.
  // Positions count from zero, so the brace in "HP: {0" is at 4.
  const std::vector<Bad> cases = {
      {"{0} / {1}", "5 / {1}", "placeholder \"{1}\" has no argument (1 given)"},
      {"Wood # {x}", "Wood # {x}", "placeholder \"{x}\" is not an argument index"},
      {"Wood # {}", "Wood # {}", "placeholder \"{}\" has no argument index"},
      {"HP: {0", "HP: {0", "'{' at 4 has no closing '}'"},
      {"HP: {", "HP: {", "'{' at 4 has no closing '}'"},
      {"{0 {0}", "{0 5", "'{' at 0 has no closing '}'"},
      {"a } b {0}", "a } b 5", "'}' at 2 has no opening '{'"},
      {"{0:F2}%", "{0:F2}%", "placeholder \"{0:F2}\" is not an argument index"},
      {"{0,5}", "{0,5}", "placeholder \"{0,5}\" is not an argument index"},
      {"{ 0}", "{ 0}", "placeholder \"{ 0}\" is not an argument index"},
      {"{-1}", "{-1}", "placeholder \"{-1}\" is not an argument index"},
      {"{99999999999999999999999}", "{99999999999999999999999}", "has no argument (1 given)"},
  };
  for (const Bad& c : cases) {
    // Cleared for each pattern, since the count below is for one pattern and not for the whole
    // table.
    Log::ClearCapture();
    std::string got;
    EXPECT_NO_THROW(got = Format(c.pattern, 5)) << c.pattern;
    EXPECT_EQ(got, c.want) << c.pattern;
    EXPECT_EQ(Log::Count(LogLevel::Warning), 1u) << c.pattern;
    EXPECT_TRUE(Log::Contains(LogLevel::Warning, "\"" + std::string(c.pattern) + "\"")) << c.pattern;
    EXPECT_TRUE(Log::Contains(LogLevel::Warning, c.fault)) << c.pattern << " logged: "
                                                           << (Log::Captured().empty() ? "" : Log::Captured().back().text);
  }
}

TEST_F(FormatTest, SeveralFaultsShareOneWarning) {
  EXPECT_EQ(Format("{x} {0} {3} }", "ok"), "{x} ok {3} }");
  ASSERT_EQ(Log::Count(LogLevel::Warning), 1u);
  const std::string& line = Log::Captured().back().text;
  EXPECT_NE(line.find("\"{x}\" is not an argument index"), std::string::npos) << line;
  EXPECT_NE(line.find("\"{3}\" has no argument"), std::string::npos) << line;
  // Positions refer to the pattern, not to the result: the last brace is at 12 in the pattern but
  // at 11 in the output, because "{0}" shrank to "ok".
  EXPECT_NE(line.find("'}' at 12 has no opening"), std::string::npos) << line;
}

TEST(RoundingTest, HalvesToEvenAndAwayFromZero) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Row {
    double v;
    int even;
    int away;
  };
  // The two rules differ only on exact halves: 2.5 gives 2 or 3, while 2.51 gives 3 in both.
  // Values beyond the int range are held at INT_MIN or INT_MAX, infinities included, and NaN gives
  // 0. At 2147483646.5 both answers still fit, the larger one being INT_MAX itself.
  const std::vector<Row> rows = {
      {0.5, 0, 1},
      {1.5, 2, 2},
      {2.5, 2, 3},
      {12.5, 12, 13},
      {13.5, 14, 14},
      {0.125f * 100, 12, 13},  // exactly 12.5 in single precision
      {0.125 * 100, 12, 13},
      {-0.5, 0, -1},
      {-2.5, -2, -3},
      {-12.5, -12, -13},
      {2.49, 2, 2},
      {2.51, 3, 3},
      {-2.51, -3, -3},
      {0.49999999999999994, 0, 0},  // the largest double below a half: adding 0.5 would give 1
      {4503599627370497.0, INT_MAX, INT_MAX},
      {2147483646.5, 2147483646, 2147483647},
      {2147483647.5, INT_MAX, INT_MAX},
      {-2147483648.5, INT_MIN, INT_MIN},
      {1e300, INT_MAX, INT_MAX},
      {-1e300, INT_MIN, INT_MIN},
      {kInf, INT_MAX, INT_MAX},
      {-kInf, INT_MIN, INT_MIN},
      {kNaN, 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(RoundHalfToEven(r.v), r.even) << r.v;
    EXPECT_EQ(RoundHalfAwayFromZero(r.v), r.away) << r.v;
    // The math helper is the same rule, for the floats it is given.
    const float f = static_cast<float>(r.v);
    // Compared with the rounding of f, not with r.even, because the cast can change the value
    // first: 2147483646.5 becomes 2147483648 as a float, which is held at INT_MAX.
    EXPECT_EQ(math::RoundToInt(f), RoundHalfToEven(f)) << r.v;
  }
}

TEST(FormatFixedTest, DecimalPlacesHalvesAwayFromZero) {
  struct Row {
    std::string got;
    const char* want;
  };
  // Rounding follows the decimal text a number prints as, not its stored binary value: 2.675 gives
  // 2.68 although it is stored slightly lower. A carry may add a digit, as 99.995 becomes 100.00.
  // A negative number that rounds to zero loses its sign, so -0.001 gives 0.00.
  const std::vector<Row> rows = {
      {FormatFixed(12.5, 0), "13"},
      {FormatFixed(-12.5, 0), "-13"},
      {FormatFixed(0.5, 0), "1"},
      {FormatFixed(2.5, 0), "3"},
      {FormatFixed(0.125, 2), "0.13"},
      {FormatFixed(0.125f * 100, 0), "13"},
      {FormatFixed(2.675, 2), "2.68"},   // stored a hair below, reads 2.675
      {FormatFixed(1.005f, 2), "1.01"},  // the float's own text, not its double widening
      {FormatFixed(2.674999, 2), "2.67"},
      {FormatFixed(99.995, 2), "100.00"},
      {FormatFixed(9.5, 0), "10"},
      {FormatFixed(123.456, 1), "123.5"},
      {FormatFixed(0.0005, 3), "0.001"},
      {FormatFixed(0.00049, 3), "0.000"},
      {FormatFixed(1e-7, 3), "0.000"},
      {FormatFixed(-0.001, 2), "0.00"},
      {FormatFixed(-0.0, 1), "0.0"},
      {FormatFixed(0.0, 2), "0.00"},
      {FormatFixed(5, 2), "5.00"},
      {FormatFixed(-7, 0), "-7"},
      {FormatFixed(0.1f, 3), "0.100"},
      {FormatFixed(1e20, 0), "100000000000000000000"},
      {FormatFixed(1.5e-5, 5), "0.00002"},
      {FormatFixed(std::numeric_limits<double>::quiet_NaN(), 2), "nan"},
      {FormatFixed(-std::numeric_limits<float>::infinity(), 2), "-inf"},
  };
  // The rows have no names, so the index is printed to find the one that failed.
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].got, rows[i].want) << "row " << i;
}

TEST(FormatFixedTest, DecimalsOutOfRangeAreHeldAndLogged) {
  // This is a plain TEST without the fixture, so it has to silence the console and clear the
  // capture itself.
  Log::SetConsole(false);
  Log::ClearCapture();
  // -1 is held at 0 decimals, and 2.5 then rounds away from zero to 3.
  EXPECT_EQ(FormatFixed(2.5, -1), "3");
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "FormatFixed: -1 decimals is outside 0..100"));
  // 1000 is held at 100 decimals: one digit, the point and 100 zeros make 102 characters.
  EXPECT_EQ(FormatFixed(1.0, 1000).size(), 102u);
  // One warning for each of the two calls; the capture was not cleared between them.
  EXPECT_EQ(Log::Count(LogLevel::Warning), 2u);
}

}  // namespace
}  // namespace engine
