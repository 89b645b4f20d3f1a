// prefix_table_test.cpp -- the prefix table: the slash rules of a lookup, the scan of a
// section, the supplied PRFX.TXT and its generator, `kavrind prefixes`.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "tests/run_program.h"

using namespace kavrin;

namespace {

const std::string hamradioFiles = "/usr/share/hamradio-files";

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

PrefixEntry entry(std::string_view prefix, std::string_view dxcc, std::string_view name = "") {
  PrefixEntry e;
  e.prefix = prefix;
  e.dxcc = dxcc;
  e.countryName = name;
  return e;
}

PrefixEntry filler() { return entry("-----", ""); }

// A table of `records` fillers, with the given entries placed at their record numbers.
std::vector<PrefixEntry> fixture(size_t records, std::vector<std::pair<int, PrefixEntry>> placed) {
  std::vector<PrefixEntry> t(records, filler());
  for (auto& [record, e] : placed) t[static_cast<size_t>(record) - 1] = e;
  return t;
}

bool isFiller(const PrefixEntry& e) { return e.dxcc.blank(); }

// A country file small enough to read: its lines are numbered in the damage cases.
constexpr std::string_view smallCtyDat =
    "Fed. Rep. of Germany:     14:  28:  EU:   51.00:   -10.00:    -1.0:  DL:\n"   // 1
    "    DA,DL,DL1(14),=DL0ABC;\n"
    "Italy:                    15:  28:  EU:   42.82:   -12.58:    -1.0:  I:\n"     // 3
    "    I;\n"
    "Sicily:                   15:  28:  EU:   37.50:   -14.00:    -1.0:  *IT9:\n"  // 5
    "    IB9,ID9,IE9,IF9,IH9,II9,IJ9,IL9,IO9,IQ9,IR9,IT9[28],IU9,IW9,IY9;\n"
    "Sardinia:                 15:  28:  EU:   40.15:    -9.27:    -1.0:  IS:\n"    // 7
    "    IM0,IS0,IW0U;\n"
    "Mount Athos:              20:  28:  EU:   40.00:   -24.00:    -2.0:  SV/a:\n"  // 9
    "    =SV2ASP/A;\n"
    "Sweden:                   14:  18:  EU:   61.20:   -14.57:    -1.0:  SM:\n"    // 11
    "    SM;\n"
    "Poland:                   15:  28:  EU:   52.28:   -18.67:    -1.0:  SP:\n"    // 13
    "    SP;\n"
    "China:                    24:  44:  AS:   36.00:  -102.00:    -8.0:  BY:\n"    // 15
    "    BA,BD,BG,BH,BY;\n"
    "Pratas Island:            24:  44:  AS:   20.70:  -116.70:    -8.0:  BV9P:\n"  // 17
    "    BV9P;\n"
    "Taiwan:                   24:  44:  AS:   23.72:  -120.88:    -8.0:  BV:\n"    // 19
    "    BM,BN,BO,BP,BQ,BU,BV,BW,BX;\n";

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

} // namespace

// ---- what a call is looked up as ------------------------------------------------------------

TEST(LookedUpCall, SlashRulesAndCallsWithoutEntity) {
  struct Case {
    const char* call;
    const char* lookedUp;
  };
  const Case cases[] = {
      {"DL1ABC", "DL1ABC"},
      {"DL1ABC/9", "DL1ABC/9"},   // a call-area digit keeps the home call
      {"DL1ABC/9A", "9A"},        // above "9" in byte order: a prefix of its own
      {"DL1ABC/5A", "DL1ABC/5A"}, // between "0" and "9" in byte order
      {"DL1ABC/0", "DL1ABC/0"},
      {"DL1ABC/8ZZ", "DL1ABC/8ZZ"},
      {"DL1ABC/90", "90"},
      {"F/DL1ABC", "F/DL1ABC"}, // a prefix in front is found at the start of the call
      {"DL1ABC/F", "F"},
      {"DL1ABC/KH6", "KH6"},
      {"DL1ABC/P", "DL1ABC/P"},
      {"DL1ABC/A", "DL1ABC/A"},
      {"DL1ABC/M", "DL1ABC/M"},
      {"DL1ABC/MM", "DL1ABC/MM"},
      {"DL1ABC/QRP", "DL1ABC/QRP"},
      {"DL1ABC/MP", "MP"},       // only the portable designators keep the home call
      {"DL1ABC/QRPP", "QRPP"},   // four characters shorter than the home call: alone
      {"DL1ABC/1ABC", "1ABC"},   // also when it begins with a digit
      {"DL1ABC/QX", "QX"},       // a "Q" behind the slash is looked up all the same
      {"F/H/P", "F/H/P"},        // only the first slash counts: H/P is longer than F
      {"AB/CD", "AB/CD"},        // as long as the home call: whole
      {"DL1ABC//X", "/X"},
      {"SV2ASP/A", "SV2ASP/A"},
      {"", ""},
      {"D", ""},
      {"DL", ""},
      {"DL1", "DL1"},
      {"O1ABC", ""},
      {"O0A", ""},
      {"OE1ABC", "OE1ABC"},
      {"QA1ABC", ""},
      {"/DL1ABC", ""},
      {"DL1ABC/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lookedUpCall(c.call), c.lookedUp) << c.call;
}

// ---- the scan of a section, on small tables -------------------------------------------------

TEST(ScanPrefixTable, TheLastMatchingEntryOfTheSectionWins) {
  const int d = sectionFor('D').firstRecord;
  auto t = fixture(500, {{d, entry("D", "D?", "Generic D")}, {d + 1, entry("DL", "DL", "Germany")}});
  PrefixMatch m = scanPrefixTable(t, "DL1ABC");
  EXPECT_TRUE(m.found);
  EXPECT_EQ(m.record, d + 1);
  EXPECT_EQ(m.dxcc, "DL");
  EXPECT_EQ(m.country, "Germany");
  EXPECT_EQ(m.prefix, "DL");
  EXPECT_EQ(scanPrefixTable(t, "DK1ABC").record, d);

  // In the other order the shorter prefix comes last and hides the longer one.
  t = fixture(500, {{d, entry("DL", "DL")}, {d + 1, entry("D", "D?")}});
  EXPECT_EQ(scanPrefixTable(t, "DL1ABC").dxcc, "D?");
}

TEST(ScanPrefixTable, EndsAfterTheFirstEntryOfTheNextSection) {
  const int d = sectionFor('D').firstRecord;
  auto t = fixture(500, {{d, entry("DL", "DL")},
                         {d + 2, entry("E7", "E7")},
                         {d + 3, entry("DL1", "XX")}}); // behind the stop: never read
  EXPECT_EQ(scanPrefixTable(t, "DL1ABC").record, d);

  // Without a stop character the scan runs to the last record.
  const int z = sectionFor('Z').firstRecord;
  t = fixture(1900, {{z, entry("ZS", "ZS")}, {1900, entry("ZS8", "ZS8")}});
  EXPECT_EQ(scanPrefixTable(t, "ZS8MI").record, 1900);
}

TEST(ScanPrefixTable, PrefixesAreComparedTrimmedAndInCapitals) {
  const int d = sectionFor('D').firstRecord;
  auto t = fixture(500, {{d, entry("dl", "dl", "Germany")}});
  const PrefixMatch m = scanPrefixTable(t, "DL1ABC");
  EXPECT_EQ(m.record, d);
  EXPECT_EQ(m.dxcc, "DL");
  EXPECT_EQ(m.prefix, "DL");
  EXPECT_FALSE(scanPrefixTable(t, "D").found); // the prefix is longer than the call

  // A blank prefix begins every call.
  t = fixture(500, {{d + 5, entry("", "??")}});
  EXPECT_EQ(scanPrefixTable(t, "DX0X").record, d + 5);
}

TEST(ScanPrefixTable, WhereTheScanStarts) {
  // "Q" is searched from the first "R" record; the entries before it are not read.
  const int r = sectionFor('R').firstRecord;
  EXPECT_EQ(sectionFor('Q').firstRecord, r);
  auto t = fixture(1400, {{r - 1, entry("", "P?")}, {r, entry("", "R?")}});
  EXPECT_EQ(scanPrefixTable(t, "QX").record, r);
  // Any character without a section is searched from record 1 to the end.
  t = fixture(1400, {{1, entry("", "1?")}, {1400, entry("/", "/?")}});
  EXPECT_EQ(scanPrefixTable(t, "/X").record, 1400);
  EXPECT_EQ(sectionFor('/').stopCharacter, 0);

  // Nothing matches: an empty target, or a table that ends before the section.
  EXPECT_FALSE(scanPrefixTable(t, "").found);
  EXPECT_FALSE(scanPrefixTable(fixture(100, {}), "DL1ABC").found);
  EXPECT_FALSE(scanPrefixTable({}, "DL1ABC").found);
}

TEST(LookupCall, TheAthosCallNeedsNoTable) {
  const PrefixMatch m = lookupCall({}, athosCall);
  EXPECT_TRUE(m.found);
  EXPECT_EQ(m.record, athosRecord);
  EXPECT_EQ(m.dxcc, "SV/A");
  EXPECT_EQ(m.country, "Mount Athos");
  // Calls that get no entity are not scanned, even where an entry would match them.
  const auto t = fixture(1400, {{sectionFor('O').firstRecord, entry("", "??")},
                                {sectionFor('Q').firstRecord, entry("", "??")}});
  EXPECT_FALSE(lookupCall(t, "O1ABC").found);
  EXPECT_FALSE(lookupCall(t, "QA1ABC").found);
  EXPECT_FALSE(lookupCall(t, "OE/").found);
  EXPECT_TRUE(lookupCall(t, "OE1ABC").found);
}

TEST(PrefixEntry, FieldsAndLineEnd) {
  const PrefixEntry e = entry("SV/A", "SV/A", "Mount Athos");
  const auto image = encodePrefixEntry(e);
  const std::string text(image.begin(), image.end());
  EXPECT_EQ(text, std::string("SV/A SV/A Mount Athos") + std::string(19, ' ') + "\r\n");
  EXPECT_EQ(decodePrefixEntry(image.data()), e);
  // Only whole records are taken.
  EXPECT_EQ(decodePrefixTable(text + text + "DL   DL").size(), 2u);
}

// ---- the supplied table -----------------------------------------------------------------------

class SuppliedTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bytes = new std::string(readBytes(std::string(KAVRIN_SOURCE_DATA) + "/PRFX.TXT"));
    table = new std::vector<PrefixEntry>(decodePrefixTable(*bytes));
  }
  static void TearDownTestSuite() {
    delete table;
    delete bytes;
  }
  static const PrefixEntry& at(int record) { return (*table)[static_cast<size_t>(record) - 1]; }
  static int records() { return static_cast<int>(table->size()); }
  static std::string* bytes;
  static std::vector<PrefixEntry>* table;
};
std::string* SuppliedTable::bytes = nullptr;
std::vector<PrefixEntry>* SuppliedTable::table = nullptr;

TEST_F(SuppliedTable, RecordsAndLines) {
  ASSERT_EQ(bytes->size() % prefixEntryLength, 0u);
  EXPECT_EQ(records(), 1860);
  for (int k = 1; k <= records(); ++k) {
    const std::string_view line(bytes->data() + (k - 1) * prefixEntryLength, prefixEntryLength);
    EXPECT_EQ(line.substr(40), "\r\n") << "record " << k;
    for (char c : line.substr(0, 40)) EXPECT_TRUE(c >= ' ' && c <= '~') << "record " << k;
    const PrefixEntry& e = at(k);
    if (isFiller(e)) {
      // A filler is found by no call: its prefix is no blank and no character of a call.
      const char first = e.prefix[0];
      EXPECT_TRUE(first != ' ' && first != '/' && !std::isalnum(static_cast<unsigned char>(first)))
          << "record " << k;
    } else {
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(e.prefix[0]))) << "record " << k;
      for (char c : e.dxcc.text()) EXPECT_FALSE(c >= 'a' && c <= 'z') << "record " << k;
      EXPECT_FALSE(e.countryName.blank()) << "record " << k;
    }
  }
  // The browsing ends on entries with an entity.
  EXPECT_FALSE(isFiller(at(1)));
  EXPECT_FALSE(isFiller(at(records())));
}

TEST_F(SuppliedTable, EverySectionStartsAtItsRecordAndHoldsOnlyItsOwnPrefixes) {
  for (size_t r = 0; r < prefixSections.size(); ++r) {
    const PrefixSection& s = prefixSections[r];
    if (s.firstCharacters == "Q") continue; // shares the "R" records and has no prefixes
    const int end = r + 1 < prefixSections.size() ? prefixSections[r + 1].firstRecord : records() + 1;
    ASSERT_LE(end - 1, records());
    EXPECT_FALSE(isFiller(at(s.firstRecord))) << s.firstCharacters;
    for (int k = s.firstRecord; k < end; ++k) {
      if (isFiller(at(k))) continue;
      EXPECT_NE(s.firstCharacters.find(at(k).prefix[0]), std::string_view::npos)
          << "record " << k << " " << at(k).prefix.text() << " in section " << s.firstCharacters;
    }
  }
}

TEST_F(SuppliedTable, NoSectionScanReadsAnEntryOfItsCallsBeyondItsOwnRecords) {
  for (size_t r = 0; r + 1 < prefixSections.size(); ++r) {
    const PrefixSection& s = prefixSections[r];
    const int ownEnd = prefixSections[r + 1].firstRecord; // "Q" owns no records
    for (int k = s.firstRecord; k <= records(); ++k) {
      const std::string prefix = at(k).prefix.text();
      if (k < ownEnd) {
        EXPECT_NE(prefix[0], s.stopCharacter) << "record " << k << " ends the scan early";
        continue;
      }
      EXPECT_FALSE(prefix.empty()) << "record " << k;
      EXPECT_EQ(s.firstCharacters.find(prefix[0]), std::string_view::npos)
          << "record " << k << " " << prefix << " is read for section " << s.firstCharacters;
      if (prefix[0] == s.stopCharacter) break;
    }
  }
  // Calls beginning with a character without a section scan the whole table.
  EXPECT_FALSE(scanPrefixTable(*table, "/X").found);
}

TEST_F(SuppliedTable, LongerPrefixesComeAfterTheShorterOnesTheyExtend) {
  for (int a = 1; a <= records(); ++a) {
    if (isFiller(at(a))) continue;
    const std::string shorter = at(a).prefix.text();
    for (int b = 1; b < a; ++b) {
      const std::string longer = at(b).prefix.text();
      EXPECT_FALSE(!isFiller(at(b)) && longer.size() > shorter.size() && longer.starts_with(shorter))
          << longer << " (record " << b << ") comes before " << shorter << " (record " << a << ")";
    }
    // And so every entry is what its own prefix finds.
    EXPECT_EQ(scanPrefixTable(*table, shorter).record, a) << shorter;
  }
}

TEST_F(SuppliedTable, MountAthosAndTheEntitiesTheLoggerNeeds) {
  EXPECT_EQ(at(athosRecord).dxcc.text(), "SV/A");
  EXPECT_EQ(at(athosRecord).countryName.text(), "Mount Athos");
  EXPECT_FALSE(isFiller(at(athosRecord + 1))); // N from the Athos call shows it
  std::set<std::string> entities;
  for (const PrefixEntry& e : *table) entities.insert(e.dxcc.text());
  for (const char* e : {"IT9", "GM/S", "JW/B", "4U1V", "TA1", "IG9", "T0", "X5", "SV/A"})
    EXPECT_TRUE(entities.count(e)) << e;
}

TEST_F(SuppliedTable, CallsOfTheContestResolveAsAnOperatorExpects) {
  struct Case {
    const char* call;
    const char* dxcc;
  };
  const Case cases[] = {
      {"DL1ABC", "DL"},   {"OK1ABC", "OK"},     {"G4ABC", "G"},      {"GM3ABC", "GM"},
      {"K1ABC", "K"},     {"UA9ABC", "UA9"},    {"RA3ABC", "UA"},    {"IT9ABC", "IT9"},
      {"SV2ABC", "SV"},   {"TA1ABC", "TA1"},    {"4U1VIC", "4U1V"},  {"F/DL1ABC", "F"},
      {"DL1ABC/P", "DL"}, {"DL1ABC/9A", "9A"},  {"EA8/DL1ABC", "EA8"}, {"DL1ABC/KH6", "KH6"},
      {"IG9ABC", "IG9"},  {"T0ABC", "T0"},      {"X5ABC", "X5"},     {"OE1ABC", "OE"},
      {"SV2ASP/A", "SV/A"}, {"O1ABC", ""},      {"QA1ABC", ""},      {"DL", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lookupCall(*table, c.call).dxcc, c.dxcc) << c.call;
}

// ---- the generator: kavrind prefixes ---------------------------------------------------------

TEST(Prefixes, ReproducesTheSuppliedTableFromThePackagedCountryFile) {
  if (!std::filesystem::exists(hamradioFiles + "/cty.dat"))
    GTEST_SKIP() << "hamradio-files is not installed";
  // Into the contest directory, where the logger prefers it to the supplied table.
  test::Harness h;
  const test::CommandRun r =
      test::command(h.p, {"prefixes", hamradioFiles + "/cty.dat", hamradioFiles + "/MASTER.SCP"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(h.file("PRFX.TXT") == readBytes(std::string(KAVRIN_SOURCE_DATA) + "/PRFX.TXT"))
      << "data/PRFX.TXT is not what kavrind prefixes writes from " << hamradioFiles;
  EXPECT_NE(r.out.find("fitting the sections changes the entity of 2 of "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(": 1860 records, 1462 entries, 398 fillers\ncty.dat version 20230502\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(prefixTableVersion(decodePrefixTable(h.file("PRFX.TXT"))), "20230502");
}

TEST(Prefixes, ANewerCountryFileResolvesWhatItChanged) {
  if (!std::filesystem::exists(hamradioFiles + "/cty.dat"))
    GTEST_SKIP() << "hamradio-files is not installed";
  std::string cty = readBytes(hamradioFiles + "/cty.dat");
  // A new entity, a prefix moved from Germany to Austria, a new version.
  cty += "Kavrin Reef:              14:  28:  EU:   50.00:   -10.00:    -1.0:  E8:\n    E8;\n";
  cty = replaced(cty, ",DQ,DR,Y2,", ",DQ,Y2,");
  cty = replaced(cty, "\n    OE,=4U0R,", "\n    OE,DR,=4U0R,");
  cty = replaced(cty, "=VER20230502", "=VER20261201");
  test::Harness h;
  h.put("new-cty.dat", cty);
  const test::CommandRun r = test::command(
      h.p, {"prefixes", h.path("new-cty.dat").string(), hamradioFiles + "/MASTER.SCP"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\ncty.dat version 20261201\n"), std::string::npos) << r.out;
  // The logger of the directory now takes the new table.
  struct Case {
    const char* call;
    const char* dxcc;
    const char* country;
  };
  const Case cases[] = {
      {"E81ABC", "E8", "Kavrin Reef"}, {"E71ABC", "E7", "Bosnia-Herzegovina"}, {"DR1ABC", "OE", "Austria"},
      {"DL1ABC", "DL", "Fed. Rep. of Germany"}, {"OE1ABC", "OE", "Austria"},
  };
  for (const Case& c : cases) {
    const PrefixMatch m = resolvePrefix(h.p.platform, h.p.indexes, h.p.config.dataDir, c.call);
    EXPECT_EQ(m.dxcc, c.dxcc) << c.call;
    EXPECT_EQ(m.country, c.country) << c.call;
  }
  EXPECT_EQ(prefixTableVersion(decodePrefixTable(h.file("PRFX.TXT"))), "20261201");
}

TEST(Prefixes, FitsASmallCountryFileToTheSections) {
  test::Harness h;
  h.put("cty.dat", std::string(smallCtyDat));
  // A call for every prefix of the "I" section but IE9: IE9 is what can go at no cost.
  std::string calls = "# calls\n";
  for (const char* p : {"IB9", "ID9", "IF9", "IH9", "II9", "IJ9", "IL9", "IO9", "IQ9", "IR9",
                        "IT9", "IU9", "IW9", "IY9", "IM0", "IS0", "IW0U"})
    calls += std::string(p) + "AA\n";
  h.put("calls", calls);
  const test::CommandRun run = test::command(
      h.p, {"prefixes", "-o", h.path("table").string(), h.path("cty.dat").string(), h.path("calls").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string& report = run.out;
  EXPECT_FALSE(h.exists("PRFX.TXT")); // -o names the file
  const auto t = decodePrefixTable(h.file("table"));
  ASSERT_EQ(t.size(), static_cast<size_t>(sectionFor('Z').firstRecord - 1)); // no "Z" prefixes
  auto at = [&t](int record) {
    const PrefixEntry& e = t[static_cast<size_t>(record) - 1];
    return e.prefix.text() + "=" + e.dxcc.text();
  };
  auto section = [&at](char first, int size) {
    std::vector<std::string> out;
    for (int k = sectionFor(first).firstRecord; k < sectionFor(first).firstRecord + size; ++k)
      out.push_back(at(k));
    return out;
  };
  using Texts = std::vector<std::string>;
  // Overrides are taken off; exact calls and prefixes that decide nothing are left out.
  EXPECT_EQ(section('D', 3), (Texts{"DA=DL", "DL=DL", "-----="}));
  // An entity with exact calls only is written under its own text at its fixed record; the
  // last entries of its section follow it.
  EXPECT_EQ(at(sectionFor('S').firstRecord), "-----=");
  EXPECT_EQ(at(athosRecord), "SV/A=SV/A");
  EXPECT_EQ(at(athosRecord + 1), "SM=SM");
  EXPECT_EQ(at(athosRecord + 2), "SP=SP");
  // Fifteen prefixes for ten records: the nine of Taiwan share the stem B, which no call
  // needs, and the rest keep their own.
  EXPECT_EQ(section('B', 10), (Texts{"B=BV", "BA=BY", "BD=BY", "BG=BY", "BH=BY", "BV9P=BV9P",
                                     "BY=BY", "-----=", "-----=", "-----="}));
  // Nineteen for eighteen, all below "I": the one that no call uses goes. The WAE star is no
  // part of the entity.
  EXPECT_EQ(section('I', 18),
            (Texts{"I=I", "IB9=IT9", "ID9=IT9", "IF9=IT9", "IH9=IT9", "II9=IT9", "IJ9=IT9",
                   "IL9=IT9", "IM0=IS", "IO9=IT9", "IQ9=IT9", "IR9=IT9", "IS0=IS", "IT9=IT9",
                   "IU9=IT9", "IW0U=IS", "IW9=IT9", "IY9=IT9"}));
  EXPECT_NE(report.find("dropped IE9 (IT9, 0 calls of MASTER.SCP change entity)"), std::string::npos) << report;
  EXPECT_NE(report.find("stem B = BV"), std::string::npos) << report;
  // A country file without its version pseudo-call gives a table that names none.
  EXPECT_NE(report.find("cty.dat names no version"), std::string::npos) << report;
  EXPECT_EQ(prefixTableVersion(t), "");
}

// Without a MASTER.SCP named, the one the live checks would use weighs the table, and the
// command says which it used: a table made blind is worse than the supplied one.
TEST(Prefixes, TheMasterScpOfTheLiveChecksIsUsedWhenNoneIsGiven) {
  std::string calls = "# calls\n";
  for (const char* p : {"IB9", "ID9", "IF9", "IH9", "II9", "IJ9", "IL9", "IO9", "IQ9", "IR9",
                        "IT9", "IU9", "IW9", "IY9", "IM0", "IS0", "IW0U"})
    calls += std::string(p) + "AA\n";
  const std::string weighed = buildPrefixTable(parseCtyDat(smallCtyDat), parseCallList(calls)).bytes;
  const std::string blind = buildPrefixTable(parseCtyDat(smallCtyDat), {}).bytes;
  ASSERT_NE(weighed, blind);
  struct Case {
    const char* what;
    std::function<void(test::Harness&)> place; // where the calls are
    std::string said;
    bool isWeighed;
  };
  const Case cases[] = {
      {"the contest directory's", [&](test::Harness& h) { h.put("MASTER.SCP", calls); }, "MASTER.SCP (found)", true},
      {"the system's", [&](test::Harness& h) {
         std::filesystem::create_directory(h.path("share"));
         h.put("share/MASTER.SCP", calls);
         h.p.config.systemScpFile = h.path("share/MASTER.SCP").string();
       }, "share/MASTER.SCP (found)", true},
      {"scp-file", [&](test::Harness& h) {
         std::filesystem::create_directory(h.path("lists"));
         h.put("lists/calls.scp", calls);
         h.p.config.scpFile = "lists/calls.scp";
       }, "lists/calls.scp (found)", true},
      {"none", [](test::Harness&) {}, "no MASTER.SCP given or found", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::Harness h;
    h.put("cty.dat", std::string(smallCtyDat));
    c.place(h);
    const test::CommandRun r = test::command(h.p, {"prefixes", "-o", h.path("table").string(), h.path("cty.dat").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_EQ(h.file("table") == weighed, c.isWeighed);
    if (!c.isWeighed) {
      EXPECT_EQ(h.file("table"), blind);
      EXPECT_NE(r.out.find("no MASTER.SCP to count the calls it moves"), std::string::npos) << r.out;
    }
  }
}

TEST(Prefixes, TheVersionGoesIntoTheFirstFillerAndChangesNoLookup) {
  const std::string withVersion = replaced(std::string(smallCtyDat), "=DL0ABC;", "=DL0ABC,=VER20261201;");
  const PrefixTableBuild plain = buildPrefixTable(parseCtyDat(smallCtyDat), {});
  const PrefixTableBuild versioned = buildPrefixTable(parseCtyDat(withVersion), {});
  EXPECT_TRUE(versioned.versionKept);
  ASSERT_EQ(plain.bytes.size(), versioned.bytes.size());
  const auto a = decodePrefixTable(plain.bytes), b = decodePrefixTable(versioned.bytes);
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    ++differing;
    EXPECT_TRUE(b[i].dxcc.blank() && b[i].prefix == a[i].prefix) << "record " << i + 1;
    EXPECT_EQ(b[i].countryName.text(), "=VER20261201");
  }
  EXPECT_EQ(differing, 1u);
  EXPECT_EQ(prefixTableVersion(b), "20261201");
  for (const char* call : {"DL1ABC", "IT9ABC", "BV1ABC", "SM5ABC", "DL", "/X"})
    EXPECT_EQ(lookupCall(a, call).record, lookupCall(b, call).record) << call;
  // Browsing passes over it as over any filler.
  for (int r = 1; r <= static_cast<int>(b.size()); ++r)
    for (int d : {-1, 1}) EXPECT_EQ(browsePrefixTable(a, r, d), browsePrefixTable(b, r, d));
}

TEST(Prefixes, ADamagedCountryFileIsRefusedWithItsLineAndNothingIsWritten) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  const std::string small(smallCtyDat);
  const Case cases[] = {
      {"cut short", small.substr(0, small.find("BU,BV")), "line 19: the entity has no ';' at its end"},
      {"a field lost", replaced(small, "EU:   61.20:", "EU:"), "line 11: an entity's header needs 8 fields"},
      {"a semicolon lost", replaced(small, "    SM;", "    SM,"), "line 13: \"Poland:"},
      {"a character of no call", replaced(small, "IM0,", "IM#0,"), "line 8: \"IM#0\" is no prefix or call"},
      {"an override not closed", replaced(small, "DL1(14)", "DL1(14"), "line 2: \"DL1(14"},
      {"no continent", replaced(small, "  AS:   20.70", "  XX:   20.70"), "line 17: \"XX\" is no continent"},
      {"a zone that is no number", replaced(small, "Italy:                    15", "Italy:                    1x"),
       "line 3: the zones"},
      {"an entity twice", small + "Sweden:    14:  18:  EU:   61.20:   -14.57:    -1.0:  SM:\n    SA;\n",
       "line 21: the entity SM is listed twice"},
      {"an entity prefix too long", replaced(small, "  BV9P:", "  BV9PXX:"), "line 17: the entity's prefix"},
      {"empty", "", "line 1: no entity"},
      {"a binary file", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), "line 1: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::Harness h;
    h.put("cty.dat", c.text);
    h.put("old", "the table before");
    for (const bool toFile : {false, true}) {
      std::vector<std::string> args = {"prefixes", h.path("cty.dat").string()};
      if (toFile) args.insert(args.end(), {"-o", h.path("old").string()});
      const test::CommandRun r = test::command(h.p, args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find("kavrind prefixes: " + h.path("cty.dat").string() + " " + c.message),
                std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find("; nothing written\n"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(h.exists("PRFX.TXT"));
    EXPECT_EQ(h.file("old"), "the table before");
    EXPECT_FALSE(h.exists("old.new"));
  }
}

TEST(Prefixes, WrongArgumentsAndMissingFiles) {
  test::Harness h;
  h.put("cty.dat", std::string(smallCtyDat));
  const std::string cty = h.path("cty.dat").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"prefixes"}, 2, "kavrind prefixes: no cty.dat given\nusage: kavrind prefixes"},
      {{"prefixes", cty, cty, cty}, 2, "kavrind prefixes: too many files\n"},
      {{"prefixes", "--frobnicate", cty}, 2, "kavrind prefixes: unknown argument --frobnicate\n"},
      {{"prefixes", cty, "-o"}, 2, "kavrind prefixes: -o needs a value\n"},
      {{"prefixes", h.path("none").string()}, 1, "cannot read "},
      {{"prefixes", cty, h.path("none").string()}, 1, "cannot read "},
  };
  for (const Case& c : cases) {
    const test::CommandRun r = test::command(h.p, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(h.exists("PRFX.TXT"));
  // --output= is the same as -o.
  EXPECT_EQ(test::command(h.p, {"prefixes", "--output=" + h.path("t").string(), cty}).status, 0);
  EXPECT_TRUE(h.exists("t"));
}
