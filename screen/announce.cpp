// announce.cpp -- what the checks of an entry found, for the operator: the messages on row 23,
// the country box, the tones, and the entry's state that follows from them. Nothing here
// writes a file: the entry's list writes are in entrywrites.cpp and the core's commit.
#include "screen/program.h"

namespace kavrin {

namespace {

// The country box: three rows, a frame of 72 cells from column 5.
constexpr int countryBoxRow = 7, countryBoxColumn = 5, countryBoxInner = 70;

void workedTones(Program& p) { beepPattern(p, p.tones.high, {0.5, 0.8, 0.5, 0.8, 0.5, 0.8, 0.5}); }

// The call has no fixed length, so the rest of the message is written on from where the call
// ended, in its own colour.
void showAlreadyWorked(Program& p) {
  workedTones(p);
  putBytes(p, messageRow, messageColumn, p.entry.callText, 4, messageBackground);
  setColour(console(p), 0, messageBackground);
  writeText(console(p), " ALREADY WORKED", true);
}

// Middle, low, middle, sounded while the commit goes on and the entry line takes the keys.
void newCountyTones(Program& p) {
  queueTones(p, {{p.tones.middle, 1}, {0, 0.6}, {p.tones.low, 1}, {0, 0.6}, {p.tones.middle, 1}});
}

} // namespace

// A duplicate sends the entry back to the call field. Otherwise neither the screen nor the entry
// is touched, and the caller decides where to go on.
bool checkDuplicate(Program& p) {
  EntryState& e = p.entry;
  if (findDuplicate(p.platform, p.indexes, e.callText) == 0) return false;
  showAlreadyWorked(p);
  e.entryField = EntryField::Call;
  return true;
}

// Both refusals put the entry back on the call field; Fine changes nothing. The verdict is
// returned so that the caller can tell them apart.
EditedCall checkEditedCall(Program& p) {
  EntryState& e = p.entry;
  EditedCall verdict = judgeEditedCall(p.platform, p.indexes, e.callText, p.select.selectedRecord);
  switch (verdict) {
  case EditedCall::TooShort:
    putText(p, messageRow, messageColumn, "WRONG CALL...<", 0, messageBackground);
    // The text before it is 14 characters long, so the call begins right after the "<".
    putBytes(p, messageRow, messageColumn + 14, e.callText, 4, messageBackground);
    setColour(console(p), 0, messageBackground);
    writeText(console(p), ">", true);
    workedTones(p);
    e.entryField = EntryField::Call;
    break;
  case EditedCall::AlreadyWorked:
    showAlreadyWorked(p);
    e.entryField = EntryField::Call;
    break;
  case EditedCall::Fine:
    break;
  }
  return verdict;
}

// The frame goes through putText as UTF-8, the inner text through putBytes with one byte a cell.
// The country's size() is therefore its width, and inner has to come out at 70 cells.
void showNewCountryBox(Program& p, std::string_view country, int bg, bool centred) {
  std::string rule;
  // Appended piece by piece because the sign takes several bytes in UTF-8 and cannot be a single
  // fill character.
  for (int i = 0; i < countryBoxInner; ++i) rule += "═";
  auto n = static_cast<int>(country.size());
  std::string inner;
  if (centred) {
    int side = std::max(0, (countryBoxInner - n) / 2);
    // The odd cell goes to the right: 7 characters give 31 + 7 + 32 = 70.
    inner = std::string(side, ' ') + std::string(country) + std::string(side + (n % 2), ' ');
  } else {
    // The fixed words take 27 cells, which leaves 43 for the name and its padding. The halves of
    // 43 and 44 take up the rounding: 8 characters give 17 + 8 + 27 + 18 = 70. This adds up for
    // names of up to 43 characters.
    inner = std::string(std::max(0, (43 - n) / 2), ' ') + std::string(country) +
            " is an ALL TIME NEW COUNTRY" + std::string(std::max(0, (44 - n) / 2), ' ');
  }
  int right = countryBoxColumn + countryBoxInner + 1;
  putText(p, countryBoxRow, countryBoxColumn, "╔" + rule + "╗", 15, bg);
  putText(p, countryBoxRow + 1, countryBoxColumn, "║", 15, bg);
  putBytes(p, countryBoxRow + 1, countryBoxColumn + 1, inner, 15, bg);
  putText(p, countryBoxRow + 1, right, "║", 15, bg);
  putText(p, countryBoxRow + 2, countryBoxColumn, "╚" + rule + "╝", 15, bg);
}

// A new entity moves the entry on to the sent report even while a manual DXCC is pending; with any
// other result a pending one keeps the entry where it is. The mark is stored in each case.
EntityNews checkNewDxcc(Program& p) {
  EntryState& e = p.entry;
  EntityCheck c = checkEntity(p.platform, e.work.dxcc);
  if (c.news == EntityNews::New) {
    if (isInvalidEntity(p.lookup.lookupDxcc)) {
      showMessage(p, "UNVALID DXCC               ", 4);
      showNewCountryBox(p, p.lookup.lookupCountry, 1, false);
    } else {
      showNewCountryBox(p, p.lookup.lookupCountry, 1, false);
      showMessage(p, "*NEW DXCCWAE*              ", 14);
    }
    queueTones(p, {{p.tones.low, 1}, {0, 1}, {p.tones.high, 1}, {0, 1}, {p.tones.low, 1}, {0, 1}, {p.tones.morse, 1}});
    e.entryField = EntryField::RstSent;
  } else if (!p.lookup.manualDxccPending) {
    e.entryField = EntryField::RstSent;
  }
  e.work.dxccMark = c.mark;
  return c.news;
}

// Without a proposal the county typed so far stays. A found but empty county clears the text and
// does not count as proposed.
void proposeBaseCounty(Program& p) {
  EntryState& e = p.entry;
  ProposedCounty c = findProposedCounty(p.platform, p.indexes, e.callText);
  if (!c.found) return;
  e.countyText = c.county.text();
  e.countyProposed = !e.countyText.empty();
  // Only the display is in capitals; countyText keeps the case it was found in.
  std::string shown = upperAscii(e.countyText);
  putEntryText(p, qsoColumn.county, shown);
}

// Returns whether the commit has to list the county code. The switch only chooses message and
// tones, and the mark is stored before it for every outcome.
bool checkNewCounty(Program& p) {
  EntryState& e = p.entry;
  QsoRecord& w = e.work;
  CountyQuestion q;
  q.county = w.county;
  q.entity = p.lookup.lookupDxcc;
  CountyCheck c = checkCounty(p.platform, p.indexes, q);
  // The commit lists a new code, and a listed one new under a valid entity.
  const bool listed = c.news == CountyNews::NewCode || c.appendCode;
  w.countyMark = c.mark;
  bool invalid = isInvalidEntity(p.lookup.lookupDxcc);
  switch (c.news) {
  case CountyNews::NotNew:
    return listed;
  case CountyNews::NewCode:
    // Adds to the message of checkNewDxcc, which must have run before: "UNVALID DXCC" fills 12
    // cells and "*NEW DXCCWAE*" 13, so the texts start at 12 and 14.
    if (invalid)
      putText(p, messageRow, messageColumn + 12, " AND COUNTY", 4, messageBackground);
    else
      putText(p, messageRow, messageColumn + 14, "*NEW COUNTY*", 1, messageBackground);
    newCountyTones(p);
    return listed;
  case CountyNews::NewUnderEntity:
    // Here the whole message is written from the first column, and a single beep replaces the new
    // county tones.
    if (invalid) {
      putText(p, messageRow, messageColumn, "*UNVALID DXCC AND COUNTY*", 4, messageBackground);
      beep(p, p.tones.signal, 1);
      return listed;
    }
    putText(p, messageRow, messageColumn + 14, "*NEW COUNTY*", 1, messageBackground);
    newCountyTones(p);
    return listed;
  }
  return listed;
}

} // namespace kavrin
