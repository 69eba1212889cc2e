/*
 * Checks a store of typed preferences by writing through one object and reading back through
 * another, in a temporary folder made anew for each test. The fixture also empties the captured
 * log, which tests read to tell a quiet load from one that warned. Damaged files are planted at
 * the store's path and must move to a ".bad" name while the ".bak" file or defaults take over. The
 * crash and write-failure tests fork: the child saves and sends text lines through a pipe, and the
 * parent waits for it to end before judging the result.
 */
#include "engine/core/preferences.h"

#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// A file that cannot be opened reads as an empty string, with no error raised.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Writes by length, so NUL bytes inside the text are kept, and replaces what was there.
void WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Appends to the whole name, giving "prefs.json.bak" rather than swapping the extension.
fs::path WithSuffix(const fs::path& p, const char* suffix) {
  fs::path out = p;
  out += suffix;
  return out;
}

// Sorted names in a folder, so a test can say exactly which files a save may leave behind.
std::string Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

// Both texts must occur in the same warning. An empty second text is found in every line, so
// leaving it out drops that condition.
bool Warned(std::string_view a, std::string_view b = "") {
  for (const auto& line : Log::Captured())
    if (line.level == LogLevel::Warning && line.text.find(a) != std::string::npos &&
        line.text.find(b) != std::string::npos)
      return true;
  return false;
}

// Joins the messages of one level into one line, for failure output and for the child's reports.
std::string Lines(LogLevel level) {
  std::string out;
  for (const auto& line : Log::Captured())
    if (line.level == level) out += line.text + " | ";
  return out;
}

// Lets floats be compared exactly: 0.0f == -0.0f is true, but their bits differ.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

class PreferencesTest : public testing::Test {
 protected:
  void SetUp() override {
    Log::SetConsole(false);
    Log::ClearCapture();
    // mkdtemp replaces the six X characters in place, so it needs a writable string.
    std::string dir = (fs::path(testing::TempDir()) / "prefs_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr) << std::strerror(errno);
    dir_ = dir;
    file_ = dir_ / "prefs.json";
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed clean-up cannot end the test
    // with an exception.
    fs::remove_all(dir_, ignored);
  }

  fs::path dir_;
  fs::path file_;
};

// ---- values --------------------------------------------------------------------------------

TEST_F(PreferencesTest, ValuesOfEachTypeSurviveSaveAndReload) {
  const std::vector<int> ints = {0, -1, 42, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
  // Mixes ordinary values with the edges of the type. 16777217 is 2^24 + 1, which a float cannot
  // hold, so the literal already becomes 16777216 here.
  const std::vector<float> floats = {0.0f,
                                     -0.0f,
                                     0.1f,
                                     0.8f,
                                     1.0f / 3.0f,
                                     -2.5e-7f,
                                     16777217.0f,
                                     // Its shortest decimal read as a double rounds to a neighbour.
                                     std::bit_cast<float>(0x15ae43fdu),
                                     std::numeric_limits<float>::denorm_min(),
                                     std::numeric_limits<float>::min(),
                                     std::numeric_limits<float>::max(),
                                     std::numeric_limits<float>::lowest(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity()};
  // The string with a NUL gives its length, 3 + 1 + 6 = 10, since it would otherwise end at the
  // NUL.
  const std::vector<std::string> strings = {"",
                                            "Ada",
                                            "naïve ünïcødé ✓ 日本語",
                                            "quote\" backslash\\ slash/ newline\n tab\t",
                                            std::string("nul\0inside", 10),
                                            std::string(100000, 'x')};
  {
    // The block ends this store before the next one loads, so what is read below can only come
    // from the file.
    Preferences p(file_);
    for (size_t i = 0; i < ints.size(); ++i) p.SetInt("int" + std::to_string(i), ints[i]);
    for (size_t i = 0; i < floats.size(); ++i) p.SetFloat("float" + std::to_string(i), floats[i]);
    for (size_t i = 0; i < strings.size(); ++i) p.SetString("string" + std::to_string(i), strings[i]);
    p.SetInt("", 5);
    p.SetString("key with spaces/and.dots", "odd key");
    p.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(p.Save());
  }
  Preferences p(file_);
  EXPECT_FALSE(p.HasUnsavedChanges());
  // The default of 7 is none of the listed values, so a key that was lost or read as the wrong
  // type shows up. The floats use 7 and the strings "?" in the same way.
  for (size_t i = 0; i < ints.size(); ++i) EXPECT_EQ(p.GetInt("int" + std::to_string(i), 7), ints[i]);
  // Bitwise, so -0 and the last bit of every float count.
  for (size_t i = 0; i < floats.size(); ++i)
    EXPECT_EQ(Bits(p.GetFloat("float" + std::to_string(i), 7)), Bits(floats[i])) << "float " << floats[i];
  for (size_t i = 0; i < strings.size(); ++i)
    EXPECT_EQ(p.GetString("string" + std::to_string(i), "?"), strings[i]) << "string " << i;
  EXPECT_EQ(p.GetInt(""), 5);
  EXPECT_EQ(p.GetString("key with spaces/and.dots"), "odd key");
  // NaN stays a float: it neither breaks the file nor turns into some other type.
  EXPECT_TRUE(std::isnan(p.GetFloat("nan")));
  EXPECT_EQ(p.GetInt("nan", 7), 7);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u) << Lines(LogLevel::Warning);
}

TEST_F(PreferencesTest, ReadingAsAnotherTypeGivesTheDefault) {
  Preferences p(file_);
  p.SetInt("i", 3);
  p.SetFloat("f", 2.5f);
  p.SetString("s", "text");
  // The first pass checks the values as set, then saves and swaps in a store loaded from the file;
  // the second repeats the checks on that one. The types must therefore survive the file too: a
  // stored int 3 must not become readable as a float.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "in memory" : "after reload");
    EXPECT_EQ(p.GetFloat("i", -1.0f), -1.0f);
    EXPECT_EQ(p.GetString("i", "def"), "def");
    EXPECT_EQ(p.GetInt("f", -1), -1);
    EXPECT_EQ(p.GetString("f", "def"), "def");
    EXPECT_EQ(p.GetInt("s", -1), -1);
    EXPECT_EQ(p.GetFloat("s", -1.0f), -1.0f);
    EXPECT_EQ(p.GetInt("missing", -1), -1);
    EXPECT_TRUE(p.HasKey("i") && p.HasKey("f") && p.HasKey("s"));
    ASSERT_TRUE(p.Save());
    p = Preferences(file_);
  }
}

TEST_F(PreferencesTest, SettingAnotherTypeReplacesTheValue) {
  {
    Preferences p(file_);
    // One key changes from int to string and the other from float to int. Asking for the old type
    // must then give the default, so no trace of the first value may remain.
    p.SetInt("k", 3);
    p.SetString("k", "now a string");
    p.SetFloat("j", 1.5f);
    p.SetInt("j", 9);
    ASSERT_TRUE(p.Save());
  }
  Preferences p(file_);
  EXPECT_EQ(p.GetString("k"), "now a string");
  EXPECT_EQ(p.GetInt("k", -1), -1);
  EXPECT_EQ(p.GetInt("j"), 9);
  EXPECT_EQ(p.GetFloat("j", -1.0f), -1.0f);
}

TEST_F(PreferencesTest, DeletedKeysStayDeletedOnDisk) {
  {
    Preferences p(file_);
    p.SetInt("a", 1);
    p.SetInt("b", 2);
    ASSERT_TRUE(p.Save());
  }
  {
    Preferences p(file_);
    p.DeleteKey("a");
    // Deleting a key that does not exist does nothing.
    p.DeleteKey("never-there");
    EXPECT_FALSE(p.HasKey("a"));
    EXPECT_TRUE(p.HasKey("b"));
    ASSERT_TRUE(p.Save());
  }
  {
    Preferences p(file_);
    EXPECT_FALSE(p.HasKey("a"));
    EXPECT_EQ(p.GetInt("b"), 2);
    // Checked in memory first, then again from disk, where the emptied store must load without a
    // warning.
    p.DeleteAll();
    EXPECT_FALSE(p.HasKey("b"));
    ASSERT_TRUE(p.Save());
  }
  Preferences p(file_);
  EXPECT_FALSE(p.HasKey("b"));
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u) << Lines(LogLevel::Warning);
}

TEST_F(PreferencesTest, UnsavedValuesAreNotOnDisk) {
  Preferences p(file_);
  EXPECT_FALSE(p.HasUnsavedChanges());
  p.SetInt("saved", 1);
  EXPECT_TRUE(p.HasUnsavedChanges());
  ASSERT_TRUE(p.Save());
  EXPECT_FALSE(p.HasUnsavedChanges());

  // Writing back what is already there is no change; a new value, a new type or a deletion is.
  p.SetInt("saved", 1);
  EXPECT_FALSE(p.HasUnsavedChanges());
  p.DeleteKey("never-there");
  EXPECT_FALSE(p.HasUnsavedChanges());
  // The same number under another type counts as a change.
  p.SetFloat("saved", 1.0f);
  EXPECT_TRUE(p.HasUnsavedChanges());
  p.SetInt("saved", 1);
  p.SetInt("unsaved", 2);

  // Opened while the first store still holds unsaved changes, so it sees only what the one save
  // wrote.
  Preferences disk(file_);
  EXPECT_EQ(disk.GetInt("saved"), 1);
  EXPECT_FALSE(disk.HasKey("unsaved"));
}

TEST_F(PreferencesTest, MemoryOnlyStoreKeepsValuesAndWritesNothing) {
  Preferences p;
  EXPECT_TRUE(p.file().empty());
  p.SetString("name", "Ada");
  // With no file to write, a save still succeeds and clears the unsaved mark.
  EXPECT_TRUE(p.Save());
  EXPECT_FALSE(p.HasUnsavedChanges());
  EXPECT_EQ(p.GetString("name"), "Ada");
  EXPECT_EQ(Listing(dir_), "");
}

// ---- the file --------------------------------------------------------------------------------

TEST_F(PreferencesTest, FileIsJsonThatRecordsEachType) {
  {
    Preferences p(file_);
    p.SetInt("level", 3);
    p.SetFloat("volume", 0.8f);
    p.SetFloat("gain", -std::numeric_limits<float>::infinity());
    p.SetString("name", "Ada");
    ASSERT_TRUE(p.Save());
  }
  const std::string text = ReadBytes(file_);
  const auto root = nlohmann::json::parse(text);
  EXPECT_EQ(root["format"], 1);
  const auto& values = root["values"];
  EXPECT_EQ(values["level"], (nlohmann::json{{"type", "int"}, {"value", 3}}));
  EXPECT_EQ(values["name"], (nlohmann::json{{"type", "string"}, {"value", "Ada"}}));
  // JSON has no number for infinity, so it is stored as text under the float type.
  EXPECT_EQ(values["gain"], (nlohmann::json{{"type", "float"}, {"value", "-inf"}}));
  EXPECT_EQ(values["volume"]["type"], "float");
  // Readable: the shortest decimal that gives back the float, not its 17-digit double.
  EXPECT_THAT(text, HasSubstr("\"value\": 0.8\n"));

  // A hand-edited file may write a float as a whole number.
  WriteBytes(file_, R"({"values": {"volume": {"value": 1, "type": "float"},
                                   "gain": {"type": "float", "value": "inf"}},
                        "format": 1})");
  // The edited file also has its members in another order, with the format at the end, and must
  // still load without a warning.
  Preferences p(file_);
  EXPECT_EQ(p.GetFloat("volume"), 1.0f);
  EXPECT_EQ(p.GetFloat("gain"), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u) << Lines(LogLevel::Warning);
}

TEST_F(PreferencesTest, InvalidUtf8IsSavedAsReplacementCharacters) {
  {
    Preferences p(file_);
    // The byte 0xFF never occurs in valid UTF-8. It comes back as EF BF BD, the encoding of
    // U+FFFD, and the text around it and the other key are kept.
    p.SetString("name", "bad \xff byte");
    p.SetInt("level", 4);
    ASSERT_TRUE(p.Save());
  }
  Preferences p(file_);
  EXPECT_EQ(p.GetString("name"), "bad \xEF\xBF\xBD byte");
  EXPECT_EQ(p.GetInt("level"), 4);
}

TEST_F(PreferencesTest, SaveCreatesMissingFoldersAndLeavesNoTemporaryFile) {
  const fs::path file = dir_ / "a" / "b" / "prefs.json";
  {
    Preferences p(file);
    p.SetInt("level", 1);
    ASSERT_TRUE(p.Save());
    // The second save is what creates the backup: the file holding 1 becomes ".bak" and the new
    // one holds 2.
    p.SetInt("level", 2);
    ASSERT_TRUE(p.Save());
  }
  EXPECT_EQ(Listing(file.parent_path()), "prefs.json,prefs.json.bak");
  EXPECT_EQ(Preferences(file).GetInt("level"), 2);
  // The backup is the previous good file.
  EXPECT_EQ(Preferences(WithSuffix(file, ".bak")).GetInt("level"), 1);
}

// A crash between the two renames of a save leaves only the backup.
TEST_F(PreferencesTest, MissingPrimaryFallsBackToTheBackupQuietly) {
  {
    Preferences p(file_);
    p.SetInt("level", 1);
    ASSERT_TRUE(p.Save());
    p.SetInt("level", 2);
    ASSERT_TRUE(p.Save());
  }
  // At this point the primary holds 2 and the backup 1. Removing the primary leaves the state of
  // an interrupted save, so 1 is the value to expect.
  fs::remove(file_);
  Log::ClearCapture();
  Preferences p(file_);
  EXPECT_EQ(p.GetInt("level"), 1);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u) << Lines(LogLevel::Warning);
  EXPECT_TRUE(p.HasUnsavedChanges()) << "a save should bring the primary back";

  p.SetInt("level", 3);
  ASSERT_TRUE(p.Save());
  EXPECT_EQ(Preferences(file_).GetInt("level"), 3);
  // There was no primary to turn into a backup, so the save left the old backup alone and it still
  // holds 1, not 3.
  EXPECT_EQ(Preferences(WithSuffix(file_, ".bak")).GetInt("level"), 1);
}

// ---- damaged files ---------------------------------------------------------------------------

enum class Shape { Bytes, Folder, Huge };

// One way to spoil the file. The bytes are used only when the shape is Bytes; the other shapes
// build their own content in Plant.
struct Damage {
  const char* name;
  Shape shape;
  std::string bytes;
  const char* reason;  // the warning must say this much about what is wrong
};
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

// The valid starting point for the truncated and the huge case. It must stay defined above
// kDamages, which reads it while being initialised.
const std::string kGoodFile = R"({"format": 1, "values": {"level": {"type": "int", "value": 7}}})";

// Apart from the first few, most entries are valid JSON that breaks one rule of the format.
// 4294967296 is 2^32, too large for an int, and 1e300 fits a double but not a float.
const Damage kDamages[] = {
    {"Truncated", Shape::Bytes, kGoodFile.substr(0, kGoodFile.size() / 2), "parse error"},
    {"Garbage", Shape::Bytes, std::string("\x00\xff\xfe\x13garbage\x80\x01", 13), "syntax error"},
    {"Empty", Shape::Bytes, "", "empty"},
    {"WhitespaceOnly", Shape::Bytes, " \n\t\n", "unexpected end of input"},
    {"Array", Shape::Bytes, "[1, 2, 3]", "array"},
    {"NoFormat", Shape::Bytes, R"({"values": {}})", "format"},
    {"NewerFormat", Shape::Bytes, R"({"format": 2, "values": {}})", "format 2"},
    {"ValuesNotAnObject", Shape::Bytes, R"({"format": 1, "values": [1]})", "values"},
    {"EntryNotAnObject", Shape::Bytes, R"({"format": 1, "values": {"level": 7}})", "\"level\""},
    {"FloatHoldsText", Shape::Bytes, R"({"format": 1, "values": {"volume": {"type": "float", "value": "loud"}}})",
     "\"volume\""},
    {"IntHoldsFraction", Shape::Bytes, R"({"format": 1, "values": {"level": {"type": "int", "value": 1.5}}})",
     "\"level\""},
    {"IntOutOfRange", Shape::Bytes,
     R"({"format": 1, "values": {"level": {"type": "int", "value": 4294967296}}})", "\"level\""},
    {"FloatOutOfRange", Shape::Bytes,
     R"({"format": 1, "values": {"volume": {"type": "float", "value": 1e300}}})", "\"volume\""},
    {"StringHoldsNumber", Shape::Bytes, R"({"format": 1, "values": {"name": {"type": "string", "value": 5}}})",
     "\"name\""},
    {"UnknownType", Shape::Bytes, R"({"format": 1, "values": {"v": {"type": "vector", "value": [1, 2]}}})",
     "unknown type"},
    {"DeeplyNested", Shape::Bytes, std::string(1 << 20, '['), "nested"},
    {"Huge", Shape::Huge, "", "bytes"},
    {"FolderInItsPlace", Shape::Folder, "", "folder"},
};

void Plant(const Damage& d, const fs::path& at) {
  switch (d.shape) {
    case Shape::Bytes:
      WriteBytes(at, d.bytes);
      break;
    case Shape::Huge:
      WriteBytes(at, kGoodFile);
      // The file begins as a good one and is stretched with zero bytes to 64 * 2^20 = 67108864
      // bytes.
      fs::resize_file(at, 64 << 20);  // sparse, so cheap
      break;
    case Shape::Folder:
      fs::create_directory(at);
      // Something inside lets the test see that the folder itself was moved, contents included.
      WriteBytes(at / "inside", "x");
      break;
  }
}

// DamagedFileName uses these values as indices into its array of names, so the order must match
// there.
enum class Backup { None, Good, Damaged };
void PrintTo(Backup b, std::ostream* os) { *os << (b == Backup::None ? "no backup" : b == Backup::Good ? "good backup" : "damaged backup"); }

class DamagedFileTest : public PreferencesTest,
                        public testing::WithParamInterface<std::tuple<Damage, Backup>> {};

TEST_P(DamagedFileTest, IsSetAsideAndTheBackupOrDefaultsUsed) {
  const auto& [damage, backupState] = GetParam();
  const fs::path backup = WithSuffix(file_, ".bak");
  const fs::path bad = WithSuffix(file_, ".bad");
  // An older ".bad" file is in place first, so the test also shows that a new damaged file
  // replaces it.
  WriteBytes(bad, "an older damaged file");
  Plant(damage, file_);
  if (backupState == Backup::Good) {
    // Opens a store directly on the backup's path, so the backup is written in the real format.
    Preferences b(backup);
    b.SetInt("level", 7);
    ASSERT_TRUE(b.Save());
  } else if (backupState == Backup::Damaged) {
    Plant(damage, backup);
  }
  // Has to be read before the store is opened, because loading moves the file away.
  const std::string damagedBytes = damage.shape == Shape::Bytes ? ReadBytes(file_) : "";
  Log::ClearCapture();

  Preferences p(file_);

  // The closing quote matters: the backup's path starts with the same characters, and only the
  // quote right after "prefs.json" ties the warning to the primary.
  EXPECT_TRUE(Warned(file_.string() + "'", damage.reason)) << Lines(LogLevel::Warning);
  EXPECT_FALSE(fs::exists(file_));
  switch (damage.shape) {
    case Shape::Bytes: EXPECT_EQ(ReadBytes(bad), damagedBytes); break;
    case Shape::Huge: EXPECT_EQ(fs::file_size(bad), 64u << 20); break;
    case Shape::Folder: EXPECT_TRUE(fs::exists(bad / "inside")); break;
  }
  switch (backupState) {
    // Exactly one warning, for the primary; falling back to a good backup adds none of its own.
    case Backup::Good:
      EXPECT_EQ(p.GetInt("level"), 7);
      EXPECT_EQ(Log::Count(LogLevel::Warning), 1u) << Lines(LogLevel::Warning);
      break;
    case Backup::None:
      EXPECT_FALSE(p.HasKey("level"));
      EXPECT_EQ(Log::Count(LogLevel::Warning), 1u) << Lines(LogLevel::Warning);
      break;
    case Backup::Damaged:
      EXPECT_FALSE(p.HasKey("level"));
      // The backup goes through the same steps as the primary: a warning with the reason, then a
      // move to "prefs.json.bak.bad".
      EXPECT_TRUE(Warned(backup.string() + "'", damage.reason)) << Lines(LogLevel::Warning);
      EXPECT_FALSE(fs::exists(backup));
      EXPECT_TRUE(fs::exists(WithSuffix(backup, ".bad")));
      break;
  }

  // The store goes on, and its next save is clean.
  p.SetInt("after", 1);
  ASSERT_TRUE(p.Save()) << Lines(LogLevel::Error);
  Log::ClearCapture();
  Preferences q(file_);
  EXPECT_EQ(q.GetInt("after"), 1);
  // The value taken from the backup must have been written out by the save. In the other two cases
  // the key is missing and the default 0 is returned.
  EXPECT_EQ(q.GetInt("level"), backupState == Backup::Good ? 7 : 0);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u) << Lines(LogLevel::Warning);
}

std::string DamagedFileName(const testing::TestParamInfo<DamagedFileTest::ParamType>& info) {
  const char* backup[] = {"NoBackup", "GoodBackup", "DamagedBackup"};
  return std::string(std::get<0>(info.param).name) + "_" + backup[static_cast<int>(std::get<1>(info.param))];
}

// Runs every kind of damage against all three backup states, with test names such as
// "Truncated_GoodBackup".
INSTANTIATE_TEST_SUITE_P(Kinds, DamagedFileTest,
                         testing::Combine(testing::ValuesIn(kDamages),
                                          testing::Values(Backup::None, Backup::Good, Backup::Damaged)),
                         DamagedFileName);

TEST_F(PreferencesTest, DamagedPrimaryThatCannotBeMovedNeverReplacesTheBackup) {
  const fs::path backup = WithSuffix(file_, ".bak");
  {
    Preferences b(backup);
    b.SetInt("level", 7);
    ASSERT_TRUE(b.Save());
  }
  // Kept to show later that the backup is the same byte for byte.
  const std::string backupBytes = ReadBytes(backup);
  WriteBytes(file_, "garbage");
  // A folder with something in it cannot be replaced, so the damaged file stays where it is.
  fs::create_directory(WithSuffix(file_, ".bad"));
  WriteBytes(WithSuffix(file_, ".bad") / "keep", "x");

  Preferences p(file_);
  EXPECT_TRUE(Warned(file_.string() + "'", "could not move it aside")) << Lines(LogLevel::Warning);
  EXPECT_EQ(p.GetInt("level"), 7);
  p.SetInt("after", 1);
  // A normal save turns the present primary into the backup. Here that primary is the damaged
  // file, so doing so would overwrite the only good copy; the save has to replace the primary and
  // leave the backup alone.
  ASSERT_TRUE(p.Save()) << Lines(LogLevel::Error);

  EXPECT_EQ(ReadBytes(backup), backupBytes);
  Log::ClearCapture();
  Preferences q(file_);
  EXPECT_EQ(q.GetInt("after"), 1);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u) << Lines(LogLevel::Warning);
}

// Whatever the bytes, loading either accepts the file or sets it aside; it never crashes.
TEST_F(PreferencesTest, RandomlyCorruptedFilesAreAcceptedOrSetAside) {
  {
    Preferences p(file_);
    p.SetInt("level", 3);
    p.SetFloat("volume", 0.25f);
    p.SetString("name", "Ada \"the\" first");
    ASSERT_TRUE(p.Save());
  }
  const std::string good = ReadBytes(file_);
  const fs::path bad = WithSuffix(file_, ".bad");
  // The fixed seed repeats the same sequence on each run, so a case number in a failure message
  // can be found again.
  std::mt19937 rng(7);
  for (int i = 0; i < 400; ++i) {
    std::string bytes = good;
    std::uniform_int_distribution<size_t> at(0, bytes.size() - 1);
    // Takes turns at cutting the file short, overwriting three random positions and inserting one
    // character. Positions run from 0 to size - 1, so a cut always removes at least one byte and
    // may leave none.
    switch (i % 3) {
      case 0: bytes.resize(at(rng)); break;
      case 1:
        for (int n = 0; n < 3; ++n) bytes[at(rng)] = static_cast<char>(rng());
        break;
      // The literal holds 11 characters that mean something in JSON, hence the remainder by 11.
      case 2: bytes.insert(at(rng), 1, "{}[]\",:0-e\\"[rng() % 11]); break;
    }
    WriteBytes(file_, bytes);
    // Clears the result of the previous round, so a ".bad" file found below comes from this one.
    fs::remove(bad);
    Log::ClearCapture();
    Preferences p(file_);
    const bool setAside = Log::Count(LogLevel::Warning) > 0;
    // The two checks together say that the file is in exactly one place: moved aside if there was
    // a warning, left where it was if not.
    ASSERT_EQ(fs::exists(bad), setAside) << "case " << i;
    ASSERT_NE(fs::exists(file_), setAside) << "case " << i;
  }
}

// ---- crashes ---------------------------------------------------------------------------------

constexpr int kOtherKeys = 20;

std::string OtherKey(int i) { return "other" + std::to_string(i); }

// The child: save ever higher counters until killed.
[[noreturn]] void SaveUntilKilled(const fs::path& file, int report) {
  Log::SetConsole(false);
  Preferences p(file);
  // Goes on from the value on disk, so the counter keeps rising across the kills.
  int k = p.GetInt("k");
  for (;;) {
    ++k;
    p.SetInt("k", k);
    // All keys get the same number, so a file mixing two saves would show up as keys that
    // disagree.
    for (int i = 0; i < kOtherKeys; ++i) p.SetInt(OtherKey(i), k);
    // The separate exit codes let the parent's message tell a failed save (3) from a failed report
    // (4). _exit leaves at once, without running the exit handlers inherited from the test
    // process.
    if (!p.Save()) ::_exit(3);
    char line[32];
    const int n = std::snprintf(line, sizeof line, "saved %d\n", k);
    // Sent only after the save has returned, so a reported number is already in the file.
    if (::write(report, line, static_cast<size_t>(n)) != n) ::_exit(4);
  }
}

// Reads "saved k" lines; a write of one short line to a pipe is atomic, so lines never tear.
class Reports {
 public:
  explicit Reports(int fd) : fd_(fd) {}
  // Until at least one line came in; false at end of file.
  bool WaitForOne(int& last) {
    while (!Read(last)) {
      if (eof_) return false;
    }
    return true;
  }
  // Ends when the pipe reports end of file, which needs every copy of its write end to be closed.
  void ReadToEnd(int& last) {
    while (!eof_) Read(last);
  }

 private:
  // Does one read and returns true if it completed at least one line, leaving the newest number in
  // last. A line cut off by the buffer's end waits in pending_ for the next call.
  bool Read(int& last) {
    char buf[4096];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    // An interrupted read is not the end: eof_ stays false, so the callers try again.
    if (n < 0 && errno == EINTR) return false;
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    pending_.append(buf, static_cast<size_t>(n));
    bool any = false;
    // Each round removes the line it handled, newline included. In "saved 12\n" the newline is at
    // 8, so the number is the 8 - 6 = 2 characters from position 6.
    for (size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) {
      last = std::stoi(pending_.substr(6, end - 6));
      any = true;
    }
    return any;
  }
  // Not owned: the test that opened the pipe closes it.
  int fd_;
  bool eof_ = false;
  std::string pending_;
};

TEST_F(PreferencesTest, KillingASaveAtAnyMomentLeavesAConsistentFile) {
  constexpr int kKills = 250;
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> pauseUs(0, 5000);
  int onDisk = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      // Does not return, so the child never reaches the code below.
      SaveUntilKilled(file_, fds[1]);
    }
    ::close(fds[1]);
    // The parent has closed its own write end by now; with it open, reading would never reach the
    // end of file.
    Reports reports(fds[0]);
    int last = onDisk;
    // Waiting for one save first puts every kill inside the save loop rather than at start-up.
    const bool started = reports.WaitForOne(last);
    ::usleep(static_cast<useconds_t>(pauseUs(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Reports sent just before the kill may still be in the pipe. Reading them after the child is
    // gone gives its true last number.
    reports.ReadToEnd(last);
    ::close(fds[0]);
    // Checked only after the child has been waited for and the pipe closed, so a failure here
    // leaves neither behind.
    ASSERT_TRUE(started) << "the child never saved; status " << status;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child stopped by itself: " << status;

    Log::ClearCapture();
    Preferences p(file_);
    ASSERT_EQ(Log::Count(LogLevel::Warning), 0u) << "after kill " << kill << ": " << Lines(LogLevel::Warning);
    // If the last report was 41, the file may hold 41, or 42 when the kill fell between the end of
    // a save and its report.
    const int k = p.GetInt("k", -1);
    // The save may finish before its report goes out.
    ASSERT_TRUE(k == last || k == last + 1) << "after kill " << kill << ": loaded " << k << ", last saved " << last;
    // The other keys must carry the same number, which shows that the file comes from one save as
    // a whole.
    for (int i = 0; i < kOtherKeys; ++i) ASSERT_EQ(p.GetInt(OtherKey(i), -1), k) << "after kill " << kill;
    onDisk = k;
  }
  // Each round waits for at least one new save, so the counter grows by 1 or more per kill.
  EXPECT_GE(onDisk, kKills);
  EXPECT_FALSE(fs::exists(WithSuffix(file_, ".bad")));
}

// ---- failed writes ---------------------------------------------------------------------------

enum class Breakage { FileSizeLimit, FullDisk, ReadOnlyFolder };

struct WriteFailure {
  const char* name;
  Breakage how;
  int error;  // the errno whose text the log must show
};
void PrintTo(const WriteFailure& w, std::ostream* os) { *os << w.name; }

// Runs in a forked child, as it changes limits and mounts; reports "key=value" lines to the parent.
void BreakASave(const WriteFailure& c, const fs::path& dir, int out) {
  // The parent splits the text at newlines, so those inside a value are turned into spaces first.
  auto report = [out](std::string_view key, std::string value) {
    std::replace(value.begin(), value.end(), '\n', ' ');
    const std::string line = std::string(key) + "=" + value + "\n";
    if (::write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(5);
  };
  // For systems where the child may not change mounts or limits. The parent then skips the test
  // and shows the reason.
  auto skip = [&](const char* what) { report("skip", std::string(what) + ": " + std::strerror(errno)); };
  Log::SetConsole(false);

  fs::path folder = dir;
  if (c.how != Breakage::FileSizeLimit) {
    folder = dir / "mnt";
    fs::create_directory(folder);
    // Gives the child mounts of its own, so the small disk is seen only by this process.
    if (::unshare(CLONE_NEWNS) != 0) return skip("unshare(CLONE_NEWNS) is not permitted");
    // Keeps our mounts from leaking into the parent's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return skip("making / private");
    // 64k is too small for the large string set later. The read-only case gets 1m, so a lack of
    // room cannot be the reason that its save fails.
    const char* size = c.how == Breakage::FullDisk ? "size=64k" : "size=1m";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, size) != 0) return skip("mounting a tmpfs");
  }
  const fs::path file = folder / "prefs.json";
  const fs::path backup = WithSuffix(file, ".bak");
  report("file", file.string());

  Preferences p(file);
  // Two saves are needed so that both files exist before anything breaks: the primary with
  // "second" and the backup with "first".
  p.SetString("name", "first");
  if (!p.Save()) return report("setup", "first save failed: " + Lines(LogLevel::Error));
  p.SetString("name", "second");
  if (!p.Save()) return report("setup", "second save failed: " + Lines(LogLevel::Error));
  const std::string primaryBytes = ReadBytes(file);
  const std::string backupBytes = ReadBytes(backup);

  rlimit oldLimit{};
  switch (c.how) {
    case Breakage::FileSizeLimit: {
      ::signal(SIGXFSZ, SIG_IGN);
      ::getrlimit(RLIMIT_FSIZE, &oldLimit);
      // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the
      // process. Only the soft limit is lowered, so it can be raised again further down.
      rlimit small = oldLimit;
      small.rlim_cur = 4096;
      if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return skip("setrlimit");
      break;
    }
    // Nothing to set up: the large string itself fills the disk.
    case Breakage::FullDisk: break;
    case Breakage::ReadOnlyFolder:
      if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return skip("remounting read-only");
      break;
  }

  p.SetString("name", "third");
  // 256 << 10 is 262144 bytes, more than both the 4096-byte limit and the 64k disk.
  p.SetString("big", std::string(256 << 10, 'x'));
  Log::ClearCapture();
  report("saved", p.Save() ? "yes" : "no");
  report("errors", Lines(LogLevel::Error));
  report("primary", ReadBytes(file) == primaryBytes ? "unchanged" : "changed");
  report("backup", ReadBytes(backup) == backupBytes ? "unchanged" : "changed");
  report("files", Listing(folder));
  // Shows that the failed save did not cost the values in memory.
  report("memory", p.GetString("name") + " " + std::to_string(p.GetString("big").size()));
  report("unsaved", p.HasUnsavedChanges() ? "yes" : "no");

  switch (c.how) {
    // Takes the obstacle away so that the same store, still holding its unsaved values, can try
    // once more.
    case Breakage::FileSizeLimit: ::setrlimit(RLIMIT_FSIZE, &oldLimit); break;
    case Breakage::FullDisk: break;
    case Breakage::ReadOnlyFolder: ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT, nullptr); break;
  }
  p.DeleteKey("big");  // room again on the small disk
  report("later_saved", p.Save() ? "yes" : "no");
  Log::ClearCapture();
  // A fresh store must find "third" from the later save and load without a warning.
  Preferences again(file);
  report("reloaded", again.GetString("name") + ", warnings: " + Lines(LogLevel::Warning));
}

class WriteFailureTest : public PreferencesTest, public testing::WithParamInterface<WriteFailure> {};

TEST_P(WriteFailureTest, LeavesTheOldFilesAndKeepsTheValues) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    // The child exits right after this call, so it does not go on to run the remaining tests.
    BreakASave(GetParam(), dir_, fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  // Reads until the child's end of the pipe closes. An interrupted read is tried again; any other
  // error ends the loop.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n > 0) text.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status << "; said: " << text;

  std::map<std::string, std::string> said;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first equals sign, so a value may contain more of them.
    const size_t eq = line.find('=');
    said[line.substr(0, eq)] = line.substr(eq + 1);
  }
  // Comes before the checks, because a child that skipped has sent none of the results they look
  // at.
  if (said.count("skip")) GTEST_SKIP() << said["skip"];
  ASSERT_EQ(said.count("setup"), 0u) << said["setup"];

  EXPECT_EQ(said["saved"], "no");
  // A report that never came reads as an empty string here, so the check fails with a message
  // instead of an exception.
  EXPECT_THAT(said["errors"], HasSubstr(said["file"] + "'"));
  EXPECT_THAT(said["errors"], HasSubstr(std::strerror(GetParam().error)));
  EXPECT_EQ(said["primary"], "unchanged");
  EXPECT_EQ(said["backup"], "unchanged");
  EXPECT_EQ(said["files"], "prefs.json,prefs.json.bak") << "no temporary file left behind";
  EXPECT_EQ(said["memory"], "third 262144");
  EXPECT_EQ(said["unsaved"], "yes");
  EXPECT_EQ(said["later_saved"], "yes");
  EXPECT_EQ(said["reloaded"], "third, warnings: ");
}

INSTANTIATE_TEST_SUITE_P(Kinds, WriteFailureTest,
                         testing::Values(WriteFailure{"FileSizeLimit", Breakage::FileSizeLimit, EFBIG},
                                         WriteFailure{"FullDisk", Breakage::FullDisk, ENOSPC},
                                         WriteFailure{"ReadOnlyFolder", Breakage::ReadOnlyFolder, EROFS}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreferencesTest, FolderThatCannotBeCreatedFailsTheSaveUntilItCan) {
  const fs::path blocker = dir_ / "blocker";
  // A plain file stands where the path needs a folder, so creating the folders below it fails with
  // ENOTDIR.
  WriteBytes(blocker, "a file where a folder should be");
  const fs::path file = blocker / "sub" / "prefs.json";
  Preferences p(file);
  p.SetInt("level", 5);

  EXPECT_FALSE(p.Save());
  EXPECT_TRUE(Log::Contains(LogLevel::Error, file.string() + "'")) << Lines(LogLevel::Error);
  EXPECT_TRUE(Log::Contains(LogLevel::Error, std::strerror(ENOTDIR))) << Lines(LogLevel::Error);
  EXPECT_EQ(p.GetInt("level"), 5);
  EXPECT_TRUE(p.HasUnsavedChanges());

  // With the obstacle gone, the same store creates the folders and writes the value it kept.
  fs::remove(blocker);
  EXPECT_TRUE(p.Save()) << Lines(LogLevel::Error);
  EXPECT_EQ(Preferences(file).GetInt("level"), 5);
}

}  // namespace
}  // namespace engine
