// program.h -- the whole state of a run: the platform, the settings, the entry line and the
// lookup, the colours, tones and score. Operations of every subsystem work on it.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <string>

#include "analysis/analysis.h"
#include "logstore/logstore.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace kavrin {

// Settings of the station and the machine, from kavrin.cfg and the command line; they
// survive a restart.
struct Config {
  std::string stationCall;   // the station's own call, printed in the printout headers
  std::string sentExchange;  // the station's own county/DOK, for the export of the log
  std::string name, address, email, soapbox, power = "HIGH"; // for the export of the log
  std::string contest;       // the CONTEST: name of the Cabrillo log; empty for the default
  // Cabrillo header tags, each written only when set: OPERATORS, CATEGORY-ASSISTED,
  // CATEGORY-TRANSMITTER, CATEGORY-STATION, CLUB, LOCATION, GRID-LOCATOR.
  std::string operators, categoryAssisted, categoryTransmitter, categoryStation, club, location, gridLocator;
  std::string dataDir;       // where the supplied PRFX.TXT, kavrind.hlp and farbe.set are found
  std::optional<int> utcOffset; // the UTC offset at start for a host whose time zone is wrong
  ScpMode scp = ScpMode::Auto; // the super check partial list on row 25
  std::string scpFile;       // scp-file: the MASTER.SCP to use; "" to look for one
  std::string systemScpFile = std::string(hamradioScpFile); // the one a system installs
  std::string countryFile = std::string(hamradioCtyFile);  // cty.dat: the continents of the report
  CwTarget cw;               // the CW keyer: off, the host and port of cwdaemon, or the rig
  RigTarget rig;             // the rig: off, or the host and port of rigctld
  bool rate = true;          // the operator's rate on row 2
  int cwSpeed = cwSpeedDefault; // words per minute at start
  bool winkeyerPot = false;  // cw = winkeyer: the WinKeyer's speed knob sets the speed
  std::array<std::string, 4> cwMessages = {"CQ TEST {mycall} {mycall} TEST", "{call} 5NN {exch}",
                                           "TU {mycall}", "{mycall}"}; // F9 to F12
};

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
  std::string farewell;   // text shown once the terminal is restored at the end
  CwKeyer keyer;          // the link to cwdaemon; kept over restarts
  Rig rig;                // the link to rigctld; kept over restarts
  StationLine station;    // what row 2 shows of the rig and the rate
};

// Shorthands for the console of the program.
inline Console& console(Program& p) { return p.platform.console; }

} // namespace kavrin
