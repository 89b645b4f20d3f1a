// liverows.cpp -- rows 24 and 25 follow the call as it is typed: row 24 tells whether the
// station is in the log already (its earlier QSO) or which county base.txt will propose, and
// else or beside the county the next sunrise and sunset at the station's end and at home;
// row 25 lists the known calls that hold the typed text (super check partial). A notice
// (the reason of a failure, a failed backup) holds row 25 while it is shown.
#include <cmath>
#include <cstdio>

#include "screen/program.h"

namespace kavrin {

namespace {

constexpr int listWidth = 80;
constexpr size_t mostCalls = 20; // more calls of three characters and a blank never fit

// Colours of the rows; both stand on black, whatever the screen's clear colour.
constexpr int dupeLabelFg = 15, dupeLabelBg = 4, dupeFg = 12;
constexpr int baseLabelFg = 0, baseLabelBg = 11, baseFg = 11;
constexpr int knownFg = 15, workedFg = 12, oneAwayFg = 14;
constexpr int greylineFg = 7;
constexpr size_t greylineGap = 2; // blanks between the BASE text and the greyline's short form

int clearColour(const Program& p) {
  int c = frameColoursFor(p.colours.frameColour).clear;
  return c >= 0 && c <= 15 ? c : 0;
}

// Row 24 from column 1 holds `text` in `fg` on black already.
bool rowShows(Program& p, const std::string& text, int fg) {
  for (size_t i = 0; i < text.size(); ++i) {
    const Cell& c = cellAt(console(p), liveRow, 1 + static_cast<int>(i));
    if (c.ch != static_cast<uint8_t>(text[i]) || c.fg != fg || c.bg != 0) return false;
  }
  return true;
}

void blankCells(Program& p, int row, int width) {
  int bg = clearColour(p);
  putBytes(p, row, 1, std::string(static_cast<size_t>(width), ' '), bg, bg);
}

void drawWorkedLine(Program& p, const std::string& call) {
  LiveRows& l = p.liveRows;
  std::string label, line;
  int labelFg = 0, labelBg = 0, fg = 0;
  bool dupe = false;
  if (!call.empty()) {
    if (long r = findSameStation(p.platform, p.indexes, call, workedDesignators); r != 0) {
      RecordFile log;
      log.openReadOnly(p.platform, logFile, qsoRecordLength);
      QsoRecord q = log.readQso(r);
      log.close();
      label = " DUPE ";
      line = " " + std::string(q.date.view()) + " " + std::string(q.utc.view()) + "  " +
             std::string(q.call.view()) + "  " + std::string(q.rstSent.view()) + " " +
             std::string(q.rstRcvd.view()) + "  " + q.county.text();
      labelFg = dupeLabelFg, labelBg = dupeLabelBg, fg = dupeFg;
      dupe = true;
    } else if (Field<5> county; findBaseCounty(p.platform, p.indexes, call, county)) {
      label = " BASE ";
      line = " " + call + "  COUNTY " + (county.blank() ? std::string("(NONE)") : county.text());
      labelFg = baseLabelFg, labelBg = baseLabelBg, fg = baseFg;
    }
  }
  // The greyline where no DUPE line stands: alone in its long form, beside a BASE line in its
  // short form where that fits.
  const std::string grey = call.empty() || dupe ? "" : greylineText(p, call, !label.empty());
  if (label.empty() && grey.empty()) {
    if (l.workedShown) blankCells(p, liveRow, workedLineWidth);
    l.workedShown = false;
    return;
  }
  const size_t width = static_cast<size_t>(workedLineWidth);
  if (label.empty()) {
    std::string text = " " + grey;
    text.resize(width, ' ');
    if (!rowShows(p, text, greylineFg)) putBytes(p, liveRow, 1, text, greylineFg, 0); // else the same call's next letter
    l.workedShown = true;
    return;
  }
  const size_t used = label.size() + line.size();
  line.resize(width - label.size(), ' ');
  putBytes(p, liveRow, 1, label, labelFg, labelBg);
  putBytes(p, liveRow, 1 + static_cast<int>(label.size()), line, fg, 0);
  if (!grey.empty() && used + greylineGap + grey.size() <= width)
    putBytes(p, liveRow, 1 + static_cast<int>(width - grey.size()), grey, greylineFg, 0);
  l.workedShown = true;
}

// The sun times of a place, worked out again once the first of them has passed.
const SunTimes& sunAt(Program& p, const GeoPosition& at, double now) {
  SunTimes& t = p.greyline.sun[{at.latitude, at.longitude}];
  if (now < t.from || now >= t.freshUntil) t = nextSunTimes(at, now); // F5 may move the clock back
  return t;
}

std::string clockText(double minute, bool colon) {
  const long m = std::lround(minute);
  const long inDay = ((m % 1440) + 1440) % 1440;
  char text[16];
  std::snprintf(text, sizeof text, colon ? "%02ld:%02ld" : "%02ld%02ld", inDay / 60, inDay % 60);
  return text;
}

// One end of the path: "SR 21:32 SS 07:41" or "2132/0741"; the polar day and night said so.
std::string sunText(const SunTimes& t, bool shortForm) {
  if (t.polar == SunTimes::Polar::Day) return shortForm ? "POL DAY" : "POLAR DAY";
  if (t.polar == SunTimes::Polar::Night) return shortForm ? "POL NIGHT" : "POLAR NIGHT";
  auto at = [&](const std::optional<double>& m) { return m ? clockText(*m, !shortForm) : shortForm ? "----" : "--:--"; };
  return shortForm ? at(t.rise) + "/" + at(t.set) : "SR " + at(t.rise) + " SS " + at(t.set);
}

// The places and the home position once, then the sun times of every entity ahead of the keys.
void prepareGreyline(Program& p) {
  Greyline& g = p.greyline;
  if (!g.looked && p.config.greyline) {
    g.looked = true;
    g.places = readCountryPlaces(p.platform, countryFilePath(p.platform, p.config.countryFile));
    std::string grid = p.config.gridLocator;
    grid.erase(0, grid.find_first_not_of(' '));
    grid.erase(grid.find_last_not_of(' ') + 1);
    g.home = gridCentre(grid);
    if (!g.home)
      if (auto own = placeOfCall(g.places, p.config.stationCall)) g.home = own->position;
  }
  if (!g.places.read) return;
  const double now = clockNow(p);
  if (now >= g.allFrom && now < g.allUntil) return; // every place's times still hold
  double until = 1e18;
  if (g.home) until = sunAt(p, *g.home, now).freshUntil;
  // The keyboard is looked at every few places: a look costs more than a place's times.
  constexpr size_t placesBetweenLooks = 16;
  for (size_t i = 0; i < g.places.places.size(); ++i) {
    if (i % placesBetweenLooks == 0 && keyWaiting(p.platform)) return; // the key first; the next pause goes on
    until = std::min(until, sunAt(p, g.places.places[i].position, now).freshUntil);
  }
  g.allFrom = now;
  g.allUntil = until;
}

void drawCallList(Program& p, const std::string& call) {
  LiveRows& l = p.liveRows;
  if (l.notice) return;
  CallMatches m;
  if (call.size() >= 3 && scpEnabled(p)) m = matchKnownCalls(p.platform, p.indexes, activeScpFile(p), call, mostCalls);
  if (m.calls.empty()) {
    if (l.callsShown) blankCells(p, callsRow, listWidth);
    l.callsShown = false;
    return;
  }
  int col = 1;
  for (const std::string& c : m.calls) {
    std::string token = (m.oneAway ? "~" : "") + c;
    if (col + static_cast<int>(token.size()) - 1 > listWidth) break;
    bool worked = findSameStation(p.platform, p.indexes, c, workedDesignators) != 0;
    putBytes(p, callsRow, col, token, worked ? workedFg : m.oneAway ? oneAwayFg : knownFg, 0);
    col += static_cast<int>(token.size());
    if (col <= listWidth) putBytes(p, callsRow, col++, " ", 0, 0);
  }
  if (col <= listWidth) putBytes(p, callsRow, col, std::string(static_cast<size_t>(listWidth - col + 1), ' '), 0, 0);
  l.callsShown = true;
}

} // namespace

std::string activeScpFile(Program& p) {
  return scpFilePath(p.platform, p.config.scpFile, p.config.systemScpFile);
}

bool scpEnabled(Program& p) {
  switch (p.config.scp) {
  case ScpMode::Off: return false;
  case ScpMode::On: return true;
  case ScpMode::Auto: break;
  }
  return !p.config.scpFile.empty() || !activeScpFile(p).empty();
}

std::string fittedNotice(std::string_view text, std::string_view contestDir, size_t width) {
  std::string t(text);
  // Files of the contest directory by their own names: the operator knows where they are.
  if (!contestDir.empty()) {
    std::string prefix = std::string(contestDir) + "/";
    for (size_t at; (at = t.find(prefix)) != std::string::npos;) t.erase(at, prefix.size());
  }
  if (t.size() <= width) return t;
  // "cannot open PATH: cause": the cause and its remedy are what the operator needs, so a
  // path too long for the row loses its beginning.
  size_t path = t.find('/');
  size_t colon = path == std::string::npos ? path : t.find(": ", path);
  if (colon == std::string::npos) return t.substr(0, width);
  constexpr std::string_view cut = "...";
  size_t from = path + (t.size() - width) + cut.size(); // the first character of the path kept
  if (from >= colon) return t.substr(0, width);
  size_t folder = t.find('/', from); // from a folder's name on, where there is one
  if (folder < colon) from = folder;
  return t.substr(0, path) + std::string(cut) + t.substr(from);
}

std::string greylineText(Program& p, std::string_view call, bool shortForm) {
  Greyline& g = p.greyline;
  if (!g.places.read) return "";
  std::optional<CountryPlace> place = placeOfCall(g.places, call);
  if (!place) return "";
  Greyline::Made& m = p.greyline.made;
  const bool same = m.entity == place->entity && m.position == place->position && m.shortForm == shortForm;
  // Within a second of the last look the times still hold: the clock's UTC is not read at every
  // key (a minute shown a second late at most).
  const double ms = monotonicMs(p.platform);
  if (same && ms >= m.checkedMs && ms < m.checkedMs + 1000) return m.text;
  const double now = clockNow(p);
  if (same && now >= m.from && now < m.until) {
    m.checkedMs = ms;
    return m.text;
  }
  const SunTimes& there = sunAt(p, place->position, now);
  std::string text = place->entity + " " + sunText(there, shortForm);
  m.until = there.freshUntil;
  if (g.home) {
    const SunTimes& home = sunAt(p, *g.home, now);
    text += std::string(shortForm ? " HM " : "  HOME ") + sunText(home, shortForm);
    m.until = std::min(m.until, home.freshUntil);
  }
  m = {place->entity, text, place->position, shortForm, now, m.until, ms};
  return text;
}

void showRowNotice(Program& p, std::string_view cp437text) {
  LiveRows& l = p.liveRows;
  std::string text = fittedNotice(cp437text, p.platform.dir, listWidth);
  putBytes(p, callsRow, 1, std::string(listWidth, ' '), 15, 4);
  putBytes(p, callsRow, 1, std::string_view(text).substr(0, listWidth), 15, 4);
  l.notice = true;
  l.noticeSawCall = false;
  l.callsShown = false;
}

bool liveRowsStale(const Program& p) {
  const LiveRows& l = p.liveRows;
  return !(l.checked && l.shownCall == p.entry.callText);
}

void refreshLiveRows(Program& p) {
  LiveRows& l = p.liveRows;
  l.prepared = false; // the key may have changed a file: the next pause reads ahead again
  const std::string& call = p.entry.callText;
  if (l.notice) {
    if (!call.empty()) {
      l.noticeSawCall = true;
    } else if (l.noticeSawCall) { // the entry line is empty again: the notice has been seen
      l.notice = false;
      blankCells(p, callsRow, listWidth);
    }
  }
  if (!liveRowsStale(p)) return;
  l.checked = true;
  l.shownCall = call;
  drawWorkedLine(p, call);
  drawCallList(p, call);
}

void clearLiveRows(Program& p) {
  LiveRows& l = p.liveRows;
  if (l.workedShown) blankCells(p, liveRow, workedLineWidth);
  if (l.callsShown && !l.notice) blankCells(p, callsRow, listWidth);
  l.workedShown = l.callsShown = false;
  l.checked = true;
  l.shownCall.clear();
}

void prepareLiveChecks(Program& p) {
  // A key typed meanwhile stops the reading: the key is served first, and the next pause
  // reads again what is still missing.
  InterruptedBy keyTyped(p.indexes, [&p] { return keyWaiting(p.platform); });
  // The files are looked at at a pace here, not at every pause (IdleLooks).
  struct IdleTurn {
    IdleLooks& looks;
    IdleTurn(IdleLooks& l, double nowMs) : looks(l) { looks.nowMs = nowMs; }
    ~IdleTurn() { looks.nowMs = -1; }
  } pacedTurn(p.platform.idleLooks, monotonicMs(p.platform));
  if (readLogIndex(p.platform, p.indexes) == Read::Interrupted) return;
  if (readBaseIndex(p.platform, p.indexes) == Read::Interrupted) return;
  prefixTable(p.platform, p.indexes, p.config.dataDir);
  if (scpEnabled(p) && readKnownCalls(p.platform, p.indexes, activeScpFile(p)) == Read::Interrupted) return;
  prepareGreyline(p);
  p.liveRows.prepared = true;
}

} // namespace kavrin
