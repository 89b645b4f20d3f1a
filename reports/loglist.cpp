// loglist.cpp -- F7: paging through the whole log in the recent-QSO window.
#include <algorithm>

#include "screen/program.h"

namespace kavrin {

namespace {

constexpr long windowRows = windowBottomRow - windowTopRow + 1;

// LIST and CL in Morse: dot 0.5, dash 1.5, gap 0.8 and letter gap 2 ticks.
void morseList(Program& p) {
  beepPattern(p, p.tones.morse,
              {0.5, 0.8, 1.5, 0.8, 0.5, 0.8, 0.5, 2,  // L
               0.5, 0.8, 0.5, 2,                      // I
               0.5, 0.8, 0.5, 0.8, 0.5, 2,            // S
               1.5});                                 // T
}

void morseCl(Program& p) {
  beepPattern(p, p.tones.morse,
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

void listLog(Program& p) {
  RecordFile log(p.platform, logFile, qsoRecordLength);
  const long n = log.wholeCount();
  if (n <= windowRows) { // the window already shows every QSO
    log.close();
    return;
  }
  showMessage(p, "LIST YOUR QSO's ...       ");
  long bottom = n;
  putBytes(p, 14, 4, "\xAE", 14, 0);
  putBytes(p, 14, 5, "LIST", 13, 0);
  putBytes(p, 14, 9, "\xAF", 14, 0);
  showCounter(p, bottom);
  morseList(p);

  // A key is acted on once: the code read last is kept until a movement clears it.
  KeyCode code = 0;
  for (;;) {
    if (std::optional<KeyCode> k = waitKey(p.platform, 200)) code = *k;
    if (code == keyEsc) break;
    long step = code == keyDown ? 1 : code == keyUp ? -1 : code == keyPgDn ? windowRows : code == keyPgUp ? -windowRows : 0;
    if (step != 0) {
      bottom = std::clamp(bottom + step, windowRows, n);
      showListRows(p, log, bottom);
      code = 0;
    }
    showCounter(p, bottom);
  }

  putBytes(p, 14, 4, std::string(6, '\xC4'), frameForeground(p), 0);
  blankMessage(p);
  log.close();
  showRecentQsos(p);
  morseCl(p);
}

} // namespace kavrin
