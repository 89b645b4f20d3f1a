// history_test.cpp -- `kavrind import-history`: an N1MM call history with comments, quoted
// fields and a second header, and the DOK list of Debian's hamradio-files, into an empty and
// into an existing base.txt.
#include "tests/run_program.h"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;

const fs::path n1mmFixture = fs::path(KAVRIN_TEST_FIXTURES) / "history" / "n1mm.txt";
const fs::path wagFile = "/usr/share/hamradio-files/WAG_call_history.txt";

// A record the import appends: the call and the county, blanks elsewhere.
std::string imported(std::string_view call, std::string_view county) {
  QsoRecord r;
  r.call = call;
  r.county = county;
  return qsoBytes({r});
}

std::vector<QsoRecord> baseRecords(const Harness& h) {
  std::string bytes = h.file("base.txt");
  std::vector<QsoRecord> out;
  for (size_t at = 0; at + 71 <= bytes.size(); at += 71)
    out.push_back(decodeQso(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
  return out;
}

TEST(ImportHistory, N1mmFileIntoAnEmptyBase) {
  Harness h;
  CommandRun r = command(h.p, {"import-history", n1mmFixture.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(h.file("base.txt"), imported("DL1ABC", "B02") + imported("DL2XYZ", "C05") + imported("DL3QRM", "B36") +
                                    imported("F6ABC", "75") + imported("DL6ZZ", "Z01"));
  EXPECT_EQ(r.out, "import-history: 5 added, 1 updated, 3 skipped (--verbose lists them); the previous files are "
                   "kept in backup/2026-12-23T120530/\n");
}

TEST(ImportHistory, VerboseListsTheSkippedRows) {
  Harness h;
  CommandRun r = command(h.p, {"import-history", "--verbose", n1mmFixture.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string f = n1mmFixture.string();
  EXPECT_EQ(r.out, f + " line 7: OK1XY skipped: no county\n" +
                       f + " line 9: DL4LONG skipped: the county is longer than 5 characters\n" +
                       f + " line 12: DL5XX skipped: no Exch1 field\n" +
                       "import-history: 5 added, 1 updated, 3 skipped; the previous files are kept in "
                       "backup/2026-12-23T120530/\n"
                       "  1 no Exch1 field\n"
                       "  1 no county\n"
                       "  1 the county is longer than 5 characters\n");
}

TEST(ImportHistory, KnownCallsKeepTheirRecordUnlessTheCountyDiffers) {
  Harness h;
  QsoRecord known = qso("DL3QRM", "DL", '2', "B35", '1', "20.12.25", "18:03", "579", "599", "/P");
  QsoRecord same = qso("F6ABC", "F", '2', "75", '1', "20.12.25", "18:10");
  QsoRecord other = qso("G4XYZ", "G", '2');
  h.put("base.txt", qsoBytes({known, same, other}));
  CommandRun r = command(h.p, {"import-history", "-v", n1mmFixture.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  QsoRecord updated = known;
  updated.county = "B36";
  EXPECT_EQ(h.file("base.txt"), qsoBytes({updated, same, other}) + imported("DL1ABC", "B02") +
                                    imported("DL2XYZ", "C05") + imported("DL6ZZ", "Z01"));
  EXPECT_NE(r.out.find("import-history: 3 added, 2 updated, 4 skipped; the previous"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  1 already in base.txt with this county\n"), std::string::npos) << r.out;
  // The base as it was is kept before it is written anew.
  EXPECT_EQ(h.file("backup/2026-12-23T120530/base.txt"), qsoBytes({known, same, other}));
}

TEST(ImportHistory, ColumnsAndFormsOfTheFile) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> extra; // arguments before the file
    std::string base;               // base.txt afterwards
  };
  const Case cases[] = {
      {"plain CALL,COUNTY lines", "# DOKs\nDL1ABC,B01\ndl2abc , c05 \n", {}, imported("DL1ABC", "B01") + imported("DL2ABC", "C05")},
      {"the call in a later column", "!!Order!!,Name,Exch1,Call\nHANS,B01,DL1ABC\n", {}, imported("DL1ABC", "B01")},
      {"another exchange column", "!!Order!!,Call,Exch1,State\nDL1ABC,599,B01\n", {"--column", "State"},
       imported("DL1ABC", "B01")},
      {"a byte-order mark and other directives", "\xEF\xBB\xBF!!Order!!,Call,Exch1\n!!MapOnSection!!\nDL1ABC,B01\n",
       {}, imported("DL1ABC", "B01")},
      {"calls that are none", "DL1ABCDEFGHI,B01\nDL 1,B02\n,B03\n\"DL1X,B04\n", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.put("history.txt", c.text);
    std::vector<std::string> args = {"import-history"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back(h.path("history.txt").string());
    CommandRun r = command(h.p, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(h.file("base.txt"), c.base) << r.out;
  }
}

TEST(ImportHistory, ReasonsOfRowsThatCannotBeUsed) {
  CallHistory h = parseCallHistory("DL1ABCDEFGHI,B01\nDL 1,B02\n,B03\n\"DL1X,B04\nDL2A,B0-1\n");
  std::vector<std::string> reasons;
  for (const HistorySkip& s : h.skipped) reasons.push_back(std::to_string(s.line) + " " + s.reason);
  EXPECT_EQ(reasons, (std::vector<std::string>{"1 the call sign is longer than 11 characters",
                                               "2 \"DL 1\" is no call sign", "3 no call sign",
                                               "4 a quote is not closed",
                                               "5 the county has characters other than letters, digits and /"}));
  EXPECT_TRUE(h.rows.empty());
}

TEST(ImportHistory, FilesAndBasesItRefuses) {
  Harness h;
  h.put("noexch.txt", "!!Order!!,Call,Name\nDL1ABC,HANS\n");
  CommandRun r = command(h.p, {"import-history", h.path("noexch.txt").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 1: the !!Order!! header names no Exch1 column"), std::string::npos) << r.err;

  EXPECT_EQ(command(h.p, {"import-history", h.path("missing.txt").string()}).status, 1);
  EXPECT_EQ(command(h.p, {"import-history"}).status, 2);
  EXPECT_EQ(command(h.p, {"import-history", "a", "b"}).status, 2);

  std::string damaged = qsoBytes({qso("DL1ABC", "DL", '2', "B01")}) + "partial";
  h.put("base.txt", damaged);
  h.put("h.txt", "DL2ABC,B02\n");
  r = command(h.p, {"import-history", h.path("h.txt").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("base.txt record 2: partial record of 7 bytes"), std::string::npos) << r.err;
  EXPECT_EQ(h.file("base.txt"), damaged);
}

// The DOK list of Debian's hamradio-files: 4,066 calls, of which 98 have no DOK and 18 a
// special DOK longer than the five places of the county field.
TEST(ImportHistory, WagCallHistoryIntoAnEmptyBase) {
  if (!fs::exists(wagFile)) GTEST_SKIP() << wagFile << " is not installed (Debian package hamradio-files)";
  Harness h;
  CommandRun r = command(h.p, {"import-history", "--verbose", wagFile.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("import-history: 3950 added, 0 updated, 116 skipped; the previous files are kept in "
                       "backup/2026-12-23T120530/\n  98 no county\n"
                       "  18 the county is longer than 5 characters\n"),
            std::string::npos)
      << r.out;
  std::vector<QsoRecord> base = baseRecords(h);
  ASSERT_EQ(base.size(), 3950u);
  EXPECT_EQ(h.file("base.txt").size(), 3950u * 71);
  EXPECT_EQ(base.front().call.text(), "DA0A");
  EXPECT_EQ(base.front().county.text(), "N11");
  EXPECT_EQ(base.back().call.text(), "DR9Z");
  EXPECT_EQ(base.back().county.text(), "D20");
  EXPECT_EQ(command(h.p, {"check"}).status, 0); // whole records, one per call
  // The entry line now proposes the county of a known call.
  Harness logger;
  logger.put("base.txt", h.file("base.txt"));
  logger.type("da0aa").key(keyEnter);
  logger.run();
  EXPECT_EQ(logger.text(18, 67, 3), "B06");
}

TEST(ImportHistory, WagCallHistoryIntoAnExistingBase) {
  if (!fs::exists(wagFile)) GTEST_SKIP() << wagFile << " is not installed (Debian package hamradio-files)";
  Harness h;
  QsoRecord da0a = qso("DA0A", "DL", '2', "X99", '1', "21.12.25", "17:00", "599", "579");
  QsoRecord da0aa = qso("DA0AA", "DL", '0', "B06", '0', "21.12.25", "17:02");
  QsoRecord other = qso("G4XYZ", "G", '2');
  h.put("base.txt", qsoBytes({da0a, da0aa, other}));
  CommandRun r = command(h.p, {"import-history", wagFile.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("import-history: 3948 added, 1 updated, 117 skipped (--verbose lists them); the previous"), 0u)
      << r.out;
  EXPECT_EQ(linesOf(r.out).size(), 1u);
  std::vector<QsoRecord> base = baseRecords(h);
  ASSERT_EQ(base.size(), 3951u);
  QsoRecord updated = da0a;
  updated.county = "N11";
  EXPECT_EQ(base[0], updated);
  EXPECT_EQ(base[1], da0aa);
  EXPECT_EQ(base[2], other);
  EXPECT_EQ(base[3].call.text(), "DA0AZ"); // DA0APOLLO, between them in the file, is skipped
  EXPECT_EQ(base[3].county.text(), "K21");
}

} // namespace
} // namespace kavrin::test
