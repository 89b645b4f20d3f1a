// program.h -- the whole state of a run: the platform, the settings, the entry line and the
// lookup, the colours, tones and score. Operations of every subsystem work on it.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <string>

#include "analysis/analysis.h"
#include "analysis/indexes.h"
#include "config/config.h"
#include "logstore/logstore.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace kavrin {

struct Program {
  Platform platform;
  Config config;
  ColourSettings colours;
  ToneTable tones;
  bool toneOn = true;
  std::deque<Tone> pendingTones; // asked for by a key, sounded by the loop one a turn (queueTones)
  int utcOffset = -1;     // hours the clock is moved from the host's local time (row 22); kept by restarts
  Modes modes;            // the mode that takes the keys, over those it came from
  EntryState entry;       // the QSO on the entry line
  SelectState select;     // F2: the search, the delete and the edit of a logged QSO
  EditState edit;         // the edit line
  int suffixIndex = 0;    // position in the F3 suffix cycle: an abandoned entry keeps it, a stored QSO starts it again
  LogListState logList;   // F7
  PrintoutRun printout;   // F6
  LookupState lookup;
  ResultRecord result;    // the score shown in the totals panel
  Indexes indexes;        // the log, base.txt and the prefix table in memory
  LiveRows liveRows;      // what rows 24 and 25 show
  Greyline greyline;      // cty.dat's places and the sun times of row 24
  std::string farewell;   // text shown once the terminal is restored at the end
  CwKeyer keyer;          // the link to cwdaemon; kept over restarts
  KeyerRun keyerRun;      // the texts queued behind the keyed one, the CQ's repeat, RUN or S&P; kept over restarts
  TypedCw typedCw;        // Alt-K: the text typed to the keyer
  Rig rig;                // the link to rigctld; kept over restarts
  StationLine station;    // what row 2 shows of the rig and the rate
  bool checkState = false; // assertEntryState at every turn in a build without it (the test harness)
};

// Shorthands for the console of the program.
inline Console& console(Program& p) { return p.platform.console; }

} // namespace kavrin
