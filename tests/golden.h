// golden.h -- compare a text with a file under tests/golden; KAVRIN_GENERATE=1 rewrites it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/harness.h"

namespace kavrin::test {

inline void expectGolden(const std::string& name, const std::string& actual) {
  std::filesystem::path path = std::filesystem::path(KAVRIN_TEST_FIXTURES).parent_path() / "golden" / name;
  if (const char* g = std::getenv("KAVRIN_GENERATE"); g && std::string(g) == "1") {
    writeFile(path, actual);
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << "no golden file " << path << " (run with KAVRIN_GENERATE=1)";
  EXPECT_EQ(readFile(path), actual) << "golden file " << name;
}

} // namespace kavrin::test
