// callforms_test.cpp -- call signs at their slash and the same-station rule.
#include <gtest/gtest.h>

#include "analysis/analysis.h"

namespace kavrin {
namespace {

// Checks how a call is cut, turned round and reduced to a key at its first slash, and when a typed
// call counts as the same station as a logged one.
TEST(CallForms, PartsAroundTheFirstSlash) {
  EXPECT_EQ(beforeSlash("F/DL1ABC/P"), "F");
  EXPECT_EQ(afterSlash("F/DL1ABC/P"), "DL1ABC/P");
  EXPECT_EQ(swappedCall("F/DL1ABC"), "DL1ABC/F");
  EXPECT_EQ(typedKey("F/DL1ABC/P", workedDesignators), "DL1ABC/P/F");
  EXPECT_EQ(typedKey("DL1ABC", workedDesignators), "DL1ABC");
  EXPECT_EQ(typedKey("DL1ABC/QRP", workedDesignators), "DL1ABC");
  EXPECT_EQ(typedKey("DL1ABC/1", workedDesignators), "1/DL1ABC");
  EXPECT_EQ(typedKey(athosCall, workedDesignators), "A/SV2ASP");
  EXPECT_EQ(typedKey("DL1ABC/", workedDesignators), "/DL1ABC");
}

struct SameCase {
  const char* typed;
  const char* logged;
  bool entry; // with the seven designators of the entry line
  bool edit;  // with the five of the edit line
};

// The designator list acts on the typed call only: typed DL1ABC/VLP matches DL1ABC just with the
// longer list, while a logged DL1ABC/VLP matches under both. A prefix may stand on either side of
// the slash but may not be missing from one call. SV2ASP/A stays a station of its own although /A
// is dropped elsewhere.
TEST(CallForms, SameStationTable) {
  const SameCase cases[] = {
      {"DL1ABC/P", "DL1ABC", true, true},    {"DL1ABC", "DL1ABC/QRP", true, true},
      {"DL1ABC/A", "DL1ABC/M", true, true},  {"F/DL1ABC", "DL1ABC/F", true, true},
      {"DL1ABC/F", "F/DL1ABC", true, true},  {"DL1ABC/1", "DL1ABC", false, false},
      {"DL1ABC", "F/DL1ABC", false, false},  {"DL1ABC", "DL1ABC/F", false, false},
      {"SV2ASP/A", "SV2ASP", false, false},  {"SV2ASP", "SV2ASP/A", false, false},
      {"DL1ABC/VLP", "DL1ABC", true, false}, {"DL1ABC/MP", "DL1ABC/P", true, false},
      {"DL1ABC", "DL1ABC/VLP", true, true},  {"DL1ABC", "DL1ABD", false, false},
      {"DL1ABC", "DL1ABC", true, true},      {"/DL1ABC", "DL1ABC/", true, true},
  };
  // Every pair runs through both lists, so a change to one of them cannot quietly alter the
  // other's answers.
  for (const SameCase& c : cases) {
    EXPECT_EQ(isSameStation(c.typed, workedDesignators, c.logged), c.entry) << c.typed << " " << c.logged;
    EXPECT_EQ(isSameStation(c.typed, portableDesignators, c.logged), c.edit) << c.typed << " " << c.logged;
  }
}

} // namespace
} // namespace kavrin
