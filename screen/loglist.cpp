// loglist.cpp -- F7, a mode of the loop: paging through the whole log in the recent-QSO window.
#include <algorithm>

#include "screen/program.h"

namespace kavrin {

namespace {

constexpr long windowRows = windowBottomRow - windowTopRow + 1;

// LIST and CL in Morse: dot 0.5, dash 1.5, gap 0.8 and letter gap 2 ticks. They sound in
// the turns after the key, the list already taking the keys.
void morseList(Program& p) {
  queueTones(p, p.tones.morse,
              {0.5, 0.8, 1.5, 0.8, 0.5, 0.8, 0.5, 2,  // L
               0.5, 0.8, 0.5, 2,                      // I
               0.5, 0.8, 0.5, 0.8, 0.5, 2,            // S
               1.5});                                 // T
}

void morseCl(Program& p) {
  queueTones(p, p.tones.morse,
              {1.5, 0.8, 0.5, 0.8, 1.5, 0.8, 0.5, 2,  // C
               0.5, 0.8, 1.5, 0.8, 0.5, 0.8, 0.5});   // L
}

// The number of the bottom QSO, at the right end of the message area.
void showCounter(Program& p, long bottom) { putBytes(p, messageRow, 74, numberText(bottom), 4, messageBackground); }

// The window rows, bottom up, hold the records bottom down to bottom - 9.
void showListRows(Program& p, RecordFile& log, long bottom) {
  int colour = logColourOf(p.colours);
  for (int row = windowBottomRow; row >= windowTopRow; --row)
    showQsoRow(p, row, log.readQso(bottom - (windowBottomRow - row)), colour);
}

} // namespace

bool listLog(Program& p) {
  LogListState& l = p.logList;
  l = {};
  l.log = std::make_unique<RecordFile>(p.platform, logFile, qsoRecordLength);
  l.count = l.log->wholeCount();
  if (l.count <= windowRows) { // the window already shows every QSO
    l.log->close();
    l = {};
    return false;
  }
  showMessage(p, "LIST YOUR QSO's ...       ");
  l.bottom = l.count;
  putBytes(p, 14, 4, "\xAE", 14, 0);
  putBytes(p, 14, 5, "LIST", 13, 0);
  putBytes(p, 14, 9, "\xAF", 14, 0);
  showCounter(p, l.bottom);
  morseList(p);
  enterMode(p, Mode::LogList);
  return true;
}

namespace {

// The keys that move the list, each by its step; a move that would pass an end stops there,
// and the rows are drawn again all the same.
struct ListMove {
  KeyCode key;
  long step;
};
constexpr ListMove listMoves[] = {{keyDown, 1}, {keyUp, -1}, {keyPgDn, windowRows}, {keyPgUp, -windowRows}};

// Esc: the frame line and the last ten QSOs come back; the suffix is blanked as after F7.
void endList(Program& p) {
  putBytes(p, 14, 4, std::string(6, '\xC4'), frameForeground(p), 0);
  blankMessage(p);
  p.logList.log->close();
  p.logList = {};
  showRecentQsos(p);
  morseCl(p);
  p.entry.work.suffix = "";
}

} // namespace

Next logListKey(Program& p, KeyCode key) {
  LogListState& l = p.logList;
  if (key == keyEsc) {
    endList(p);
    return Next::Leave;
  }
  for (const ListMove& m : listMoves) {
    if (m.key != key) continue;
    l.bottom = std::clamp(l.bottom + m.step, windowRows, l.count);
    showListRows(p, *l.log, l.bottom);
  }
  showCounter(p, l.bottom); // every other key changes nothing
  return Next::Stay;
}

} // namespace kavrin
