// score.cpp -- the score follows from the lengths of the log and the two worked lists; it is
// shown in the totals panel and stored in result.txt.
#include <cmath>

#include "analysis/analysis.h"

namespace kavrin {

// Turns file lengths into contest counts and points, and carries the result to and from one fixed
// binary record. Counts are a file's length divided by its record length, so no log record is read
// for them. computeResult refuses counts over the limit before narrowing them, then has
// scorePoints multiply. encodeResult and decodeResult share a layout and must change together:
// five 16-bit values at offsets 0 to 8, then the 32-bit points at 10, low byte first.
std::array<uint8_t, resultRecordLength> encodeResult(const ResultRecord& r) {
  std::array<uint8_t, resultRecordLength> b{};
  auto put16 = [&](int at, int16_t v) {
    auto u = static_cast<uint16_t>(v);
    b[at] = static_cast<uint8_t>(u & 0xFF);
    b[at + 1] = static_cast<uint8_t>(u >> 8);
  };
  put16(0, r.qsoCount);
  put16(2, r.dxccCount);
  put16(4, r.dxccMulti);
  put16(6, r.countyCount);
  put16(8, r.countyMulti);
  auto u = static_cast<uint32_t>(r.points);
  for (int i = 0; i < 4; ++i) b[10 + i] = static_cast<uint8_t>(u >> (8 * i));
  return b;
}

ResultRecord decodeResult(const uint8_t* b) {
  // The cast back to int16_t restores the sign: bytes FE FF make 0xFFFE, which becomes -2.
  auto get16 = [&](int at) { return static_cast<int16_t>(b[at] | (b[at + 1] << 8)); };
  ResultRecord r;
  r.qsoCount = get16(0);
  r.dxccCount = get16(2);
  r.dxccMulti = get16(4);
  r.countyCount = get16(6);
  r.countyMulti = get16(8);
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(b[10 + i]) << (8 * i);
  r.points = static_cast<int32_t>(u);
  return r;
}

std::string scoreLimitProblem(long qsos, long entities, long counties) {
  auto n = [](long v) { return std::to_string(v); };
  if (qsos > maxScoreCount)
    return "160.txt holds " + n(qsos) + " QSOs; the score counts at most " + n(maxScoreCount);
  // The doubled value is stored as well, so it must fit: with a limit of 100, 51 entities fail at
  // 102.
  if (2 * entities > maxScoreCount)
    return "dxcc.txt holds " + n(entities) + " entities; the score counts at most " + n(maxScoreCount / 2);
  if (counties > maxScoreCount)
    return "county.txt holds " + n(counties) + " counties; the score counts at most " + n(maxScoreCount);
  // Parts that fit singly can still fail together: with a limit of 100, 30 entities and 50
  // counties make 110.
  if (2 * entities + counties > maxScoreCount)
    return "the multipliers (2 x " + n(entities) + " entities + " + n(counties) + " counties) are more than " +
           n(maxScoreCount);
  return "";
}

ResultRecord computeResult(long qsos, long entities, long counties) {
  // The counts are 16-bit values; a file too long to count is a failure, not a wrong score.
  if (std::string why = scoreLimitProblem(qsos, entities, counties); !why.empty()) throw PlatformError(why);
  // For 100 QSOs, 20 entities and 15 counties, dxccMulti is 40, sum is 55 and points are 5500.
  long dxccMulti = 2 * entities;
  long sum = counties + dxccMulti;
  ResultRecord r;
  r.qsoCount = static_cast<int16_t>(qsos);
  r.dxccCount = static_cast<int16_t>(entities);
  r.dxccMulti = static_cast<int16_t>(dxccMulti);
  r.countyCount = static_cast<int16_t>(counties);
  r.countyMulti = static_cast<int16_t>(counties);
  r.points = static_cast<int32_t>(scorePoints(qsos, sum));
  return r;
}

// The product is a float, exact up to 16777216 and rounded beyond: 4099 x 4097 gives 16793604, not
// 16793603.
long scorePoints(long qsos, long multipliers) {
  return std::lrintf(static_cast<float>(qsos) * static_cast<float>(multipliers));
}

namespace {

long countOf(Platform& p, std::string_view name, int length) {
  return roundHalfEven(static_cast<double>(recordFileLength(p, name, length)) / length);
}

} // namespace

// Asks before a QSO is added, hence the + 1; an empty string means the score can still count it.
std::string scoreLimitAfter(Platform& p, long moreEntities, long moreCounties) {
  return scoreLimitProblem(countOf(p, logFile, qsoRecordLength) + 1,
                           countOf(p, dxccListFile, workedEntryLength) + moreEntities,
                           countOf(p, countyListFile, workedEntryLength) + moreCounties);
}

// Takes lengths in bytes, not counts, and rounds as countOf does, so the limit asked about
// beforehand and the score agree.
ResultRecord countedResult(long long logLength, long long dxccLength, long long countyLength) {
  return computeResult(roundHalfEven(static_cast<double>(logLength) / qsoRecordLength),
                       roundHalfEven(static_cast<double>(dxccLength) / workedEntryLength),
                       roundHalfEven(static_cast<double>(countyLength) / workedEntryLength));
}

ResultRecord countResult(Platform& p) {
  return countedResult(recordFileLength(p, logFile, qsoRecordLength),
                       recordFileLength(p, dxccListFile, workedEntryLength),
                       recordFileLength(p, countyListFile, workedEntryLength));
}

ResultRecord loadResult(Platform& p) {
  std::array<uint8_t, resultRecordLength> bytes{};
  RecordFile f(p, resultFile, resultRecordLength);
  f.read(1, bytes.data()); // a missing or empty file reads as zeros
  f.close();
  return decodeResult(bytes.data());
}

void storeResult(Platform& p, const ResultRecord& r) {
  RecordFile f(p, resultFile, resultRecordLength);
  auto bytes = encodeResult(r);
  f.write(1, bytes.data());
  f.close(Flush::Later); // it follows from the file lengths (file rule 2)
}

} // namespace kavrin
