// harness_test.cpp -- the harness itself: a step scripted where the program has already
// ended fails the test instead of passing unseen.
#include <gtest/gtest-spi.h>

#include "tests/harness.h"

namespace kavrin::test {
namespace {

TEST(Harness, AStepAfterTheEndFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        Harness h;
        h.key(keyEsc).at([] {});
        h.run();
      },
      "1 steps of its script unrun (a hook)");
  EXPECT_NONFATAL_FAILURE(
      {
        Harness h;
        h.key(keyEsc).type("DL").expectEnd();
        h.run();
      },
      "unrun ('D', 'L', expectEnd())");
}

TEST(Harness, TheExpectedEndPassesWhereTheProgramEnds) {
  Harness h;
  h.type("DL1AB").keys({keyEsc, keyEsc}).expectEnd();
  h.run();
  EXPECT_EQ(h.exitStatus, 0);
}

TEST(Harness, TheExpectedEndFailsWhereTheProgramGoesOn) {
  EXPECT_NONFATAL_FAILURE(
      {
        Harness h;
        h.type("DL1AB").expectEnd();
        h.run();
        EXPECT_EQ(h.exitStatus, -1);
      },
      "the program still runs where the test expects its end");
  EXPECT_NONFATAL_FAILURE(
      {
        Harness h;
        h.key(keyEsc).expectEnd().at([] {});
        h.run();
      },
      "a step scripted after expectEnd() can never run");
}

TEST(Harness, StepsScriptedButNeverRunFailTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        Harness h;
        h.key(keyEsc);
        h.run();
        h.type("DL1AB");
      },
      "5 steps scripted after the last run() never ran");
}

} // namespace
} // namespace kavrin::test
