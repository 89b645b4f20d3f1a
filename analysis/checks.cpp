// checks.cpp -- while a QSO is entered: is the station already in the log, is its entity a
// new multiplier, is its county; and the county the all-time base knows for the call.
#include <cctype>

#include "screen/program.h"

namespace kavrin {

namespace {

void workedTones(Program& p) { beepPattern(p, p.tones.high, {0.5, 0.8, 0.5, 0.8, 0.5, 0.8, 0.5}); }

void showAlreadyWorked(Program& p) {
  workedTones(p);
  putBytes(p, 23, 54, p.entry.callText, 4, 11);
  setColour(console(p), 0, 11);
  writeText(console(p), " ALREADY WORKED", true);
}

void newCountyTones(Program& p) {
  beep(p, p.tones.middle, 1);
  beep(p, 0, 0.6);
  beep(p, p.tones.low, 1);
  beep(p, 0, 0.6);
  beep(p, p.tones.middle, 1);
}

} // namespace

bool isInvalidEntity(std::string_view dxcc) { return dxcc == "T0" || dxcc == "X5"; }

void checkDuplicate(Program& p) {
  EntryState& e = p.entry;
  if (findSameStation(p, e.callText, workedDesignators) != 0) {
    e.alreadyWorked = true;
    showAlreadyWorked(p);
    e.entryField = EntryField::Call;
    return;
  }
  e.alreadyWorked = false;
}

void checkEditedCall(Program& p) {
  EntryState& e = p.entry;
  if (e.callText.size() < 3) {
    putText(p, 23, 54, "WRONG CALL...<", 0, 11);
    putBytes(p, 23, 68, e.callText, 4, 11);
    setColour(console(p), 0, 11);
    writeText(console(p), ">", true);
    workedTones(p);
    e.entryField = EntryField::Call;
    e.editCallRefused = true;
    return;
  }
  if (findSameStation(p, e.callText, portableDesignators, e.selectedRecord) != 0) {
    showAlreadyWorked(p);
    e.entryField = EntryField::Call;
    e.editCallRefused = true;
    return;
  }
  e.editCallRefused = false;
}

void showNewCountryBox(Program& p, std::string_view country, int bg, bool centred) {
  std::string rule;
  for (int i = 0; i < 70; ++i) rule += "═";
  auto n = static_cast<int>(country.size());
  std::string inner;
  if (centred) {
    int side = std::max(0, (70 - n) / 2);
    inner = std::string(side, ' ') + std::string(country) + std::string(side + (n % 2), ' ');
  } else {
    inner = std::string(std::max(0, (43 - n) / 2), ' ') + std::string(country) +
            " is an ALL TIME NEW COUNTRY" + std::string(std::max(0, (44 - n) / 2), ' ');
  }
  putText(p, 7, 5, "╔" + rule + "╗", 15, bg);
  putText(p, 8, 5, "║", 15, bg);
  putBytes(p, 8, 6, inner, 15, bg);
  putText(p, 8, 76, "║", 15, bg);
  putText(p, 9, 5, "╚" + rule + "╝", 15, bg);
}

void checkNewDxcc(Program& p) {
  EntryState& e = p.entry;
  e.newDxccFlag = !listHolds(p.platform, dxccListFile, e.work.dxcc);
  if (e.newDxccFlag) {
    if (e.selectMode != SelectMode::Edit) {
      if (isInvalidEntity(p.lookup.lookupDxcc)) {
        showMessage(p, "UNVALID DXCC               ", 4);
        showNewCountryBox(p, p.lookup.lookupCountry, 1, false);
      } else {
        showNewCountryBox(p, p.lookup.lookupCountry, 1, false);
        showMessage(p, "*NEW DXCCWAE*              ", 14);
      }
      double t[] = {p.tones.low, 0, p.tones.high, 0, p.tones.low, 0, p.tones.morse};
      for (double hz : t) beep(p, hz, 1);
      e.entryField = EntryField::RstSent;
    }
    e.work.dxccMark = "2";
  } else {
    e.work.dxccMark = "0";
    if (e.selectMode != SelectMode::Edit && !p.lookup.manualDxccPending) e.entryField = EntryField::RstSent;
  }
}

void proposeBaseCounty(Program& p) {
  EntryState& e = p.entry;
  Field<5> county;
  if (!findBaseCounty(p, e.callText, county)) return;
  e.countyText = county.text();
  e.countyProposed = !e.countyText.empty();
  std::string shown = upperAscii(e.countyText);
  putBytes(p, 18, 67, shown, 15, 0);
}

void checkNewCounty(Program& p) {
  EntryState& e = p.entry;
  QsoRecord& w = e.work;
  if (w.county.blank()) {
    e.newCountyFlag = false;
    w.countyMark = "0";
    return;
  }
  {
    RecordFile list(p.platform, countyListFile, workedEntryLength);
    long n = list.wholeCount();
    if (n == 0) e.newCountyFlag = true;
    for (long i = 1; i <= n; ++i) {
      if (list.readEntry(i) != w.county) {
        e.newCountyFlag = true;
        continue;
      }
      if (e.selectMode != SelectMode::Edit) {
        e.newCountyFlag = false;
      } else if (e.selectedRecord > 1) {
        // QSOs before the edited one: the first with the pair clears the flag, else it is set.
        e.newCountyFlag = findPairUpTo(p, w.dxcc, w.county, e.selectedRecord - 1) == 0;
      }
      break;
    }
  }
  if (e.newCountyFlag) {
    if (e.selectMode != SelectMode::Edit) {
      if (isInvalidEntity(p.lookup.lookupDxcc))
        putText(p, 23, 66, " AND COUNTY", 4, 11);
      else
        putText(p, 23, 68, "*NEW COUNTY*", 1, 11);
      newCountyTones(p);
    }
    w.countyMark = "1";
    return;
  }
  // The code is listed already: it counts again only under an entity it was not worked with.
  if (findCountyUnder(p, w.county, p.lookup.lookupDxcc) != 0) {
    w.countyMark = "0";
    return;
  }
  w.countyMark = "1";
  if (isInvalidEntity(p.lookup.lookupDxcc)) {
    putText(p, 23, 54, "*UNVALID DXCC AND COUNTY*", 4, 11);
    beep(p, p.tones.signal, 1);
    return;
  }
  putText(p, 23, 68, "*NEW COUNTY*", 1, 11);
  newCountyTones(p);
  RecordFile list(p.platform, countyListFile, workedEntryLength);
  list.writeEntry(list.appendNumber(), w.county);
  list.close();
  if (e.selectMode == SelectMode::Off) e.countyListed = true; // an entry's addition, until its QSO is stored
}

} // namespace kavrin
