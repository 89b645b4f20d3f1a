// entry_test.cpp -- whole QSOs typed on the entry line: the files, the screen and the tones.
#include "tests/harness.h"

namespace kavrin::test {
namespace {

TEST(Entry, FirstQsoOfAContestFillsLogAndLists) {
  Harness h;
  h.qso("dl1abc", "b01");
  h.run();
  EXPECT_EQ(h.file("160.txt"), qsoBytes({qso("DL1ABC", "DL", '2', "B01", '1', "23.12.26", "12:05")}));
  EXPECT_EQ(h.file("dxcc.txt"), entries({"DL"}));
  EXPECT_EQ(h.file("county.txt"), entries({"B01"}));
  ResultRecord r = decodeResult(reinterpret_cast<const uint8_t*>(h.file("result.txt").data()));
  EXPECT_EQ(r, computeResult(1, 1, 1));
  EXPECT_EQ(h.text(13, 3, 6), "DL1ABC");
  EXPECT_EQ(h.text(15, 69, 3), " 3 ");
  EXPECT_EQ(h.p.entry.entryField, 1);
}

} // namespace
} // namespace kavrin::test
