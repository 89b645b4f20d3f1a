// recordfile_test.cpp -- record numbering, counting, reading past the end, appends, scratch
// files and the QSO record layout.
#include <csignal>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

#include "tests/harness.h"

namespace kavrin::test {
namespace {

struct Files : ::testing::Test {
  TempDir dir;
  Platform p;
  Files() { p.dir = dir.path.string(); }
  std::string bytes(std::string_view name) { return readFile(dir.path / std::string(name)); }
};

TEST_F(Files, OpenCreatesAMissingFileEmpty) {
  RecordFile f(p, "160.txt", qsoRecordLength);
  EXPECT_EQ(f.count(), 0);
  EXPECT_EQ(f.appendNumber(), 1);
  f.close();
  EXPECT_TRUE(std::filesystem::exists(dir.path / "160.txt"));
}

TEST_F(Files, PartialLastRecordCountsAsAFraction) {
  writeFile(dir.path / "160.txt", qsoBytes({qso("A1A", "K", '2'), qso("B1B", "K", '0'), qso("C1C", "K", '0')}) +
                                      std::string(40, 'x'));
  RecordFile f(p, "160.txt", qsoRecordLength);
  EXPECT_NEAR(f.count(), 3.56, 0.01);
  EXPECT_EQ(f.wholeCount(), 3);
  EXPECT_EQ(f.roundedCount(), 4);
  EXPECT_EQ(f.appendNumber(), 5); // 4.56 rounds to 5
}

TEST_F(Files, RoundingOfHalvesGoesToTheEvenNeighbour) {
  EXPECT_EQ(roundHalfEven(2.5), 2);
  EXPECT_EQ(roundHalfEven(3.5), 4);
  EXPECT_EQ(roundHalfEven(3.49), 3);
}

TEST_F(Files, ReadingPastTheEndGivesNulAndSetsTheEndCondition) {
  writeFile(dir.path / "160.txt", qsoBytes({qso("A1A", "K", '2'), qso("B1B", "K", '0')}));
  RecordFile f(p, "160.txt", qsoRecordLength);
  QsoImage img;
  f.read(2, img.data());
  EXPECT_FALSE(f.atEnd());
  f.read(3, img.data());
  EXPECT_TRUE(f.atEnd());
  EXPECT_EQ(img, QsoImage{});
  f.read(1, img.data()); // a whole record clears it again
  EXPECT_FALSE(f.atEnd());
}

TEST_F(Files, SearchFromTheStartEndsOnTheNulRecord) {
  writeFile(dir.path / "160.txt", qsoBytes({qso("A1A", "K", '2'), qso("B1B", "K", '0')}));
  RecordFile f(p, "160.txt", qsoRecordLength);
  f.seek(1);
  int reads = 0;
  QsoImage img;
  do {
    f.readNext(img.data());
    ++reads;
  } while (!f.atEnd());
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(f.position(), 4);
}

TEST_F(Files, AppendAndRewriteKeepTheLineEndOfEveryRecord) {
  RecordFile f(p, "160.txt", qsoRecordLength);
  f.writeQso(f.appendNumber(), qso("DL1ABC", "DL", '2', "B01", '1'));
  f.writeQso(f.appendNumber(), qso("OK1XY", "OK", '2'));
  f.writeQso(1, qso("DL1ABC", "DL", '2', "B02", '1'));
  f.close();
  std::string b = bytes("160.txt");
  ASSERT_EQ(b.size(), 142u);
  EXPECT_EQ(b.substr(0, 71), " DL1ABC      DL    2  23.12.26  12:00  1.8 CW  599  599 B02   1      \n\r");
  EXPECT_EQ(b.substr(140, 2), "\n\r");
}

TEST_F(Files, DecodingIgnoresStraySeparatorBytes) {
  QsoImage img = encodeQso(qso("G4ABC", "G", '2'));
  img[0] = 'X';
  img[12] = 0;
  img[69] = 'Z';
  QsoRecord r = decodeQso(img.data());
  EXPECT_EQ(r.call.text(), "G4ABC");
  EXPECT_EQ(encodeQso(r), encodeQso(qso("G4ABC", "G", '2'))); // written back whole
}

TEST_F(Files, FieldsCompareOverTheirWholeWidth) {
  EXPECT_NE(Field<5>("SV/A"), Field<5>("SV"));
  EXPECT_EQ(Field<5>("DL"), Field<5>("DL   "));
  EXPECT_EQ(Field<3>("ABCDE").text(), "ABC");
  EXPECT_LT(Field<11>("DL1AB"), Field<11>("DL1ABC"));   // the padding blank sorts first
  EXPECT_LT(Field<11>("DL/1"), Field<11>("DL1"));       // "/" below digits
  EXPECT_LT(Field<11>("DL1"), Field<11>("DLA"));        // digits below letters
}

TEST_F(Files, ScratchFileStartsEmptyAndNeverFollowsALink) {
  writeFile(dir.path / "temporer.txt", "stale bytes");
  writeFile(dir.path / "victim", "keep me");
  RecordFile f;
  f.openScratch(p, "temporer.txt", 5);
  EXPECT_EQ(f.count(), 0);
  f.close();
  std::filesystem::remove(dir.path / "temporer.txt");
  std::filesystem::create_symlink(dir.path / "victim", dir.path / "temporer.txt");
  f.openScratch(p, "temporer.txt", 5);
  f.writeEntry(1, WorkedEntry("DL"));
  f.close();
  EXPECT_EQ(bytes("victim"), "keep me");
  EXPECT_EQ(bytes("temporer.txt"), "DL   ");
}

TEST_F(Files, ReplaceKeepsTheOldFileUntilTheRenameSucceeds) {
  writeFile(dir.path / "dxcc.txt", "DL   OK   ");
  {
    RecordFile f;
    f.openScratch(p, "temporer.txt", 5);
    f.writeEntry(1, WorkedEntry("G"));
    f.close();
  }
  p.faults.failRenameAt = 1;
  EXPECT_THROW(replaceFile(p, "temporer.txt", "dxcc.txt"), PlatformError);
  EXPECT_EQ(bytes("dxcc.txt"), "DL   OK   ");
  replaceFile(p, "temporer.txt", "dxcc.txt");
  EXPECT_EQ(bytes("dxcc.txt"), "G    ");
  EXPECT_FALSE(std::filesystem::exists(dir.path / "temporer.txt"));
}

TEST_F(Files, AFailedWriteIsReported) {
  p.faults.failWriteAt = 2;
  RecordFile f(p, "dxcc.txt", 5);
  f.writeEntry(1, WorkedEntry("DL"));
  EXPECT_THROW(f.writeEntry(2, WorkedEntry("OK")), PlatformError);
  f.close();
  EXPECT_EQ(bytes("dxcc.txt"), "DL   ");
}

// Writes collect in a write-behind run; whatever the order of reads and writes, every read
// sees what was written last, and the file holds it after close. A model of the file in
// memory is the reference, on random runs of sequential passes, gaps, rewrites and reads.
TEST_F(Files, BufferedWritesAndReadsAgreeWithAPlainModel) {
  std::mt19937 rng(15);
  for (int round = 0; round < 40; ++round) {
    const int length = round % 2 ? 5 : qsoRecordLength;
    std::string model(static_cast<size_t>(length) * static_cast<size_t>(rng() % 3000), 'a');
    writeFile(dir.path / "f.txt", model);
    RecordFile f(p, "f.txt", length);
    std::vector<uint8_t> rec(static_cast<size_t>(length)), got(static_cast<size_t>(length));
    long next = 1;
    for (int step = 0; step < 3000; ++step) {
      long records = static_cast<long>(model.size()) / length;
      int what = static_cast<int>(rng() % 10);
      long n = what < 5 ? next : 1 + static_cast<long>(rng() % static_cast<unsigned>(records + 3));
      if (what == 4) n = next + static_cast<long>(rng() % 400); // a gap forward
      if (what < 8) {
        for (auto& b : rec) b = static_cast<uint8_t>('A' + rng() % 26);
        f.write(n, rec.data());
        size_t at = static_cast<size_t>(n - 1) * static_cast<size_t>(length);
        if (model.size() < at + rec.size()) model.resize(at + rec.size(), '\0');
        std::memcpy(model.data() + at, rec.data(), rec.size());
        next = n + 1;
      } else {
        f.read(n, got.data());
        size_t at = static_cast<size_t>(n - 1) * static_cast<size_t>(length);
        std::string want = at < model.size() ? model.substr(at, rec.size()) : "";
        want.resize(rec.size(), '\0');
        ASSERT_EQ(std::string(got.begin(), got.end()), want) << "round " << round << " step " << step;
        ASSERT_EQ(f.count(), static_cast<double>(model.size()) / length);
      }
    }
    f.close();
    ASSERT_EQ(bytes("f.txt"), model) << "round " << round;
  }
}

// A disk that refuses the bytes of a buffered run: the failure comes at the latest from
// close(), so the caller's error box shows it.
TEST_F(Files, AFailureOfABufferedRunIsReportedByClose) {
  struct rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool reported = false;
  {
    RecordFile f(p, "160.txt", qsoRecordLength);
    try {
      for (int i = 1; i <= 30; ++i) f.writeQso(i, qso("DL1ABC", "DL", '2'));
      f.close();
    } catch (const PlatformError&) {
      reported = true;
    }
  }
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(reported);
}

TEST_F(Files, WholeFileWriteReplacesAtomically) {
  writeFile(dir.path / "kavrin.cfg", "old");
  writeWholeFile(p, "kavrin.cfg", "new contents");
  EXPECT_EQ(bytes("kavrin.cfg"), "new contents");
  EXPECT_FALSE(std::filesystem::exists(dir.path / "kavrin.cfg.new"));
}

} // namespace
} // namespace kavrin::test
