// station.cpp -- row 2, the station line: the rig's frequency and mode through rigctld on its
// left, the operating time left against the limit, the operator's rate on its right; the
// rig's frequency in the QRG field of the entry line, QSY from the call field, and the
// frequency a stored QSO takes. With no rig set, no operating limit and the rate off nothing
// of this writes a cell.
#include <csignal>
#include <cstdlib>
#include <cstdio>

#include "screen/program.h"

namespace kavrin {

namespace {

// Cells of ours in their colours, the rest of the place back in the clear colour.
void putPlace(Program& p, int col, int width, const std::string& text, int fg, int bg) {
  const int clear = frameColoursFor(p.colours.frameColour).clear;
  std::string shown = text.substr(0, static_cast<size_t>(width));
  if (!shown.empty()) putBytes(p, stationRow, col, shown, fg, bg);
  if (static_cast<int>(shown.size()) < width)
    putBytes(p, stationRow, col + static_cast<int>(shown.size()), std::string(static_cast<size_t>(width) - shown.size(), ' '),
             clear, clear);
}


const StationLayout& layoutOf(const Program& p) { return stationLayouts[static_cast<int>(stationParts(p))]; }

void showRig(Program& p) {
  if (!rigOn(p)) return;
  const Rig& r = p.rig;
  std::string text = rigStateText(r);
  // All well in the keyer's idle colours; no rig, or a rig away from the band or from CW, in
  // black on yellow, so the operator sees at once that it is not where the log thinks.
  bool fine = rigAnswering(r) && frequencyInBand(r.hz) && (r.mode.empty() || r.mode == "CW");
  putPlace(p, rigColumn, layoutOf(p).rigWidth, text, fine ? 10 : 0, fine ? 0 : 14);
  p.station.rigShown = text;
}

void showRate(Program& p) {
  if (!p.config.rate) return;
  const StationLayout& l = layoutOf(p);
  std::string text = rateText(operatorRate(loggedTimes(p.platform, p.station.logged), clockNow(p)), l.shortRate);
  if (text.empty() && p.station.rateShown.empty()) return; // an empty log: the row as drawn
  const size_t width = static_cast<size_t>(l.rateWidth);
  std::string padded = std::string(width - std::min(text.size(), width), ' ') + text;
  if (text.empty()) {
    putPlace(p, l.rateColumn, l.rateWidth, "", 15, 0);
  } else {
    const int clear = frameColoursFor(p.colours.frameColour).clear;
    size_t lead = padded.size() - text.size();
    if (lead) putBytes(p, stationRow, l.rateColumn, std::string(lead, ' '), clear, clear);
    putBytes(p, stationRow, l.rateColumn + static_cast<int>(lead), text, 15, 0);
  }
  p.station.rateShown = text;
}

// The time left in the colours of a sound state, under an hour in black on yellow, past the
// limit in white on red; it never stops logging.
void showTimeLeft(Program& p) {
  const StationLayout& l = layoutOf(p);
  if (l.leftWidth == 0) return;
  StationLine& s = p.station;
  const RateTimes& times = loggedTimes(p.platform, s.logged);
  const double now = clockNow(p);
  const long minute = static_cast<long>(now);
  if (s.leftChanges != s.logged.logChanges || s.leftMinute != minute) {
    s.operating = operatingTime(times.sorted, now, p.config.restMinutes, operatingLimitOf(p.config));
    s.leftChanges = s.logged.logChanges;
    s.leftMinute = minute;
  }
  std::string text = timeLeftText(s.operating);
  if (text.empty() && s.leftShown.empty()) return;
  const long left = s.operating.left();
  const int fg = left < 0 ? 15 : left < 60 ? 0 : 10;
  const int bg = left < 0 ? 4 : left < 60 ? 14 : 0;
  putPlace(p, l.leftColumn, l.leftWidth, text, fg, bg);
  s.leftShown = text;
}

} // namespace

// The QRG field: the rig's kHz while it answers, else the record's "1.8".
void showEntryQrg(Program& p) {
  if (!rigOn(p)) {
    putEntryText(p, qsoColumn.qrg, p.entry.work.qrg.view());
    return;
  }
  std::string shown(p.entry.work.qrg.view());
  if (rigAnswering(p.rig)) {
    long long khz = p.rig.hz / 1000;
    shown = khz < 10000 ? std::to_string(khz) : std::to_string(khz / 1000); // MHz where kHz does not fit
    if (shown.size() > 4) shown = "";
  }
  shown.resize(4, ' '); // column 47 too, which the frame leaves blank
  putEntryText(p, qsoColumn.qrg, shown);
}

bool rigOn(const Program& p) { return p.config.rig.on; }

void startRig(Program& p) {
  if (!rigOn(p) || p.rig.link != RigLink::Off) return;
  std::signal(SIGPIPE, SIG_IGN); // a daemon gone in the middle of a send is an error, not an end
  openRig(p.rig, p.config.rig, monotonicMs(p.platform));
}

void stopRig(Program& p) {
  if (p.station.frequencyOwed) {
    p.station.frequencyOwed = false;
    try {
      syncFrequencyFile(p.platform);
    } catch (const PlatformError&) {
      // Leaving: the QSO is on disk; its frequency may be lost, never wrong.
    }
  }
  closeRig(p.rig);
}

std::string rigStateText(const Rig& r) {
  if (!rigAnswering(r)) return "NO RIG";
  char khz[32];
  std::snprintf(khz, sizeof khz, "%lld.%02lld", r.hz / 1000, (r.hz % 1000) / 10);
  std::string text = "RIG " + std::string(khz);
  if (!r.mode.empty()) text += " " + r.mode;
  return text.substr(0, static_cast<size_t>(rigWidth));
}

double clockNow(Program& p) {
  std::string d = clockDate(p.platform); // mm-dd-yyyy
  std::string t = clockTime(p.platform); // hh:mm:ss
  return clockMinute(std::stoi(d.substr(6, 4)), std::stoi(d.substr(0, 2)), std::stoi(d.substr(3, 2)),
                     std::stoi(t.substr(0, 2)), std::stoi(t.substr(3, 2)), std::stoi(t.substr(6, 2))); // whole seconds: no strtod
}

StationParts stationParts(const Program& p) {
  return operatingLimitOf(p.config) > 0 ? StationParts::RigLeftRate : StationParts::RigRate;
}

std::string timeLeftText(const OperatingTime& t) {
  if (!t.any || t.limit <= 0) return "";
  const long left = t.left();
  const long shown = std::min(std::abs(left), 99L * 60 + 59);
  char text[32];
  std::snprintf(text, sizeof text, "%s %2ld:%02ld", left < 0 ? "OVER" : "LEFT", shown / 60, shown % 60);
  return text;
}

std::string rateText(const OperatorRate& r, bool shortForm) {
  if (r.sinceLast < 0) return "";
  char buf[64];
  std::string rate = r.lastTen < 0 ? "   " : std::to_string(std::min(r.lastTen, 999L));
  std::string since;
  if (r.sinceLast < 60) since = std::to_string(r.sinceLast) + "'";
  else if (r.sinceLast < 100 * 60) {
    std::snprintf(buf, sizeof buf, "%ld:%02ld", r.sinceLast / 60, r.sinceLast % 60);
    since = buf;
  } else {
    since = ">99h";
  }
  std::snprintf(buf, sizeof buf, shortForm ? "R %3s/h H %4ld L %5s" : "RATE %3s/h HOUR %4ld LAST %5s", rate.c_str(),
                std::min(r.lastHour, 9999L), since.c_str());
  return buf;
}

void rigTurn(Program& p) {
  if (!rigOn(p)) return;
  for (const RigReply& reply : pollRig(p.rig, monotonicMs(p.platform))) noteRigCwReply(p, reply);
}

void syncOwedFrequencyFile(Program& p) {
  if (!p.station.frequencyOwed) return;
  p.station.frequencyOwed = false; // a failure is shown once, in the error box
  syncFrequencyFile(p.platform);
}

double frequencySyncDueAt(const Program& p) {
  return p.station.frequencyOwed ? p.station.frequencyOwedAt + frequencySyncMs : neverDue;
}

DeviceWait rigDeviceWait(const Program& p) { return rigOn(p) ? rigWait(p.rig) : DeviceWait{}; }

long long qsoFrequency(Program& p) { return rigOn(p) ? rigFrequencyAt(p.rig, monotonicMs(p.platform)) : 0; }

void noteFrequencyWritten(Program& p) {
  if (!p.station.frequencyOwed) p.station.frequencyOwedAt = monotonicMs(p.platform);
  p.station.frequencyOwed = true;
}

void showStation(Program& p) {
  showEntryQrg(p);
  showStationRow(p);
}

void showStationRow(Program& p) {
  showRig(p);
  showTimeLeft(p);
  showRate(p);
}

bool tuneFromCallField(Program& p) {
  const std::string& call = p.entry.callText;
  if (!rigOn(p) || (call.size() != 4 && call.size() != 5)) return false;
  long long value = 0;
  for (char c : call) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  long long hz = call.size() == 4 ? value * 1000 : value * 100; // kHz, or tenths of kHz
  if (!frequencyInBand(hz)) return false;
  if (!rigAnswering(p.rig) || !tuneRig(p.rig, hz, monotonicMs(p.platform))) {
    // Not a call that failed its check: the rig that should have tuned does not answer. The
    // digits stay for an Enter once it does.
    showMessage(p, "NO RIG...                  ");
    beep(p, p.tones.no, 2);
    return true;
  }
  p.entry.callText.clear();
  showEmptyCallField(p);
  return true;
}

} // namespace kavrin
