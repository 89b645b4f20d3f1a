// core_looks_test.cpp -- the idle turns look at the files at a pace: a file that is there
// once a second, one that is not every five seconds, and a change of the program's own at
// once; a key looks once in its turn.
#include "tests/harness.h"

namespace kavrin::test {
namespace {

TEST(CoreIdleLooks, AFileDroppedInMidContestIsFoundWithinTheirPace) {
  CoreDir c;
  IdleLooks& idle = c.p.idleLooks;
  const std::string supplied = c.dir.path.string() + "/supplied";
  std::filesystem::create_directories(supplied);
  writeFile(supplied + "/PRFX.TXT", "");
  const std::string scp = dataPath(c.p, scpListFile);

  idle.nowMs = 0;
  EXPECT_EQ(scpFilePath(c.p, "", ""), "");
  EXPECT_EQ(prefixTablePath(c.p, supplied), supplied + "/PRFX.TXT");
  c.put(scpListFile, "DL1ABC\n");
  c.put(prefixTableFile, "");
  idle.nowMs = 4999; // the looks at missing files hold five seconds
  EXPECT_EQ(scpFilePath(c.p, "", ""), "");
  EXPECT_EQ(prefixTablePath(c.p, supplied), supplied + "/PRFX.TXT");
  idle.nowMs = 5000;
  EXPECT_EQ(scpFilePath(c.p, "", ""), scpListFile);
  EXPECT_EQ(prefixTablePath(c.p, supplied), prefixTableFile);

  // One that is there, changed by another program: a second.
  c.put(scpListFile, "DL1ABC\nDL2XYZ\n");
  idle.nowMs = 5999;
  EXPECT_EQ(lookAtFileAtPace(c.p, scp).size, 7);
  idle.nowMs = 6000;
  EXPECT_EQ(lookAtFileAtPace(c.p, scp).size, 14);

  // Changed by the program itself, or looked at outside an idle turn: at once.
  c.put(scpListFile, "DL1ABC\n");
  noteFileChange(c.p, scp);
  EXPECT_EQ(lookAtFileAtPace(c.p, scp).size, 7);
  std::filesystem::remove(c.dir.path / scpListFile);
  idle.nowMs = -1;
  EXPECT_EQ(scpFilePath(c.p, "", ""), "");
}

// A key's checks look at each file once; a change of the program's own, and the next key,
// look again.
TEST(CoreIdleLooks, AKeysTurnLooksAtEachFileOnce) {
  CoreDir c;
  const std::string scp = dataPath(c.p, scpListFile);
  c.put(scpListFile, "DL1ABC\n");
  {
    KeyTurnLooks turn(c.p.idleLooks);
    EXPECT_EQ(lookAtFileAtPace(c.p, scp).size, 7);
    c.put(scpListFile, "DL1ABC\nDL2XYZ\n"); // another program, within the key's turn
    EXPECT_EQ(lookAtFileAtPace(c.p, scp).size, 7);
    noteFileChange(c.p, scp);
    EXPECT_EQ(lookAtFileAtPace(c.p, scp).size, 14);
    c.put(scpListFile, "DL1ABC\n");
  }
  EXPECT_EQ(lookAtFileAtPace(c.p, scp).size, 7);
  c.put(scpListFile, "DL1ABC\nDL2XYZ\n");
  KeyTurnLooks next(c.p.idleLooks);
  EXPECT_EQ(lookAtFileAtPace(c.p, scp).size, 14);
}

} // namespace
} // namespace kavrin::test
