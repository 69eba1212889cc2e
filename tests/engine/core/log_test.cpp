// The log's console lines, read back from the stream they were written to.
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace engine;

namespace {

// What the log writes to stderr while `f` runs.
template <typename F>
std::string Stderr(F&& f) {
  char path[] = "/tmp/wh_log_XXXXXX";
  const int file = mkstemp(path);
  if (file < 0) return "";
  std::fflush(stderr);
  const int saved = dup(2);
  dup2(file, 2);
  f();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(file);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  unlink(path);
  return text.str();
}

TEST(LogTest, ConsoleLinesAreWrittenWholeEvenPastANul) {
  const std::string text("before\0after", 12);
  const std::string out = Stderr([&] {
    Log::SetConsole(true);
    Log::Error(text);
    Log::Warning("second");
    Log::SetConsole(false);
  });
  EXPECT_EQ(out, "[error] " + text + "\n[warning] second\n");
  EXPECT_EQ(Log::Captured().at(Log::Captured().size() - 2).text, text);
}

}  // namespace
