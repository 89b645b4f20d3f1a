// station.cpp -- row 2, the station line: the rig's frequency and mode through rigctld on its
// left, the operator's rate on its right; the rig's frequency in the QRG field of the entry
// line, QSY from the call field, and the frequency a stored QSO takes. With no rig set and
// the rate off nothing of this writes a cell.
#include <csignal>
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

double clockNow(Program& p) {
  std::string d = clockDate(p.platform); // mm-dd-yyyy
  std::string t = clockTime(p.platform); // hh:mm:ss
  return clockMinute(std::stoi(d.substr(6, 4)), std::stoi(d.substr(0, 2)), std::stoi(d.substr(3, 2)),
                     std::stoi(t.substr(0, 2)), std::stoi(t.substr(3, 2)), std::stoi(t.substr(6, 2))); // whole seconds: no strtod
}

void showRig(Program& p) {
  if (!rigOn(p)) return;
  const Rig& r = p.rig;
  std::string text = rigStateText(r);
  // All well in the keyer's idle colours; no rig, or a rig away from the band or from CW, in
  // black on yellow, so the operator sees at once that it is not where the log thinks.
  bool fine = rigAnswering(r) && frequencyInBand(r.hz) && (r.mode.empty() || r.mode == "CW");
  putPlace(p, rigColumn, rigWidth, text, fine ? 10 : 0, fine ? 0 : 14);
  p.station.rigShown = text;
}

void showRate(Program& p) {
  if (!p.config.rate) return;
  std::string text = rateText(operatorRate(loggedTimes(p.platform, p.station.logged), clockNow(p)));
  if (text.empty() && p.station.rateShown.empty()) return; // an empty log: the row as drawn
  std::string padded = std::string(static_cast<size_t>(rateWidth) - std::min<size_t>(text.size(), rateWidth), ' ') + text;
  if (text.empty()) {
    putPlace(p, rateColumn, rateWidth, "", 15, 0);
  } else {
    const int clear = frameColoursFor(p.colours.frameColour).clear;
    size_t lead = padded.size() - text.size();
    if (lead) putBytes(p, stationRow, rateColumn, std::string(lead, ' '), clear, clear);
    putBytes(p, stationRow, rateColumn + static_cast<int>(lead), text, 15, 0);
  }
  p.station.rateShown = text;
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

std::string rateText(const OperatorRate& r) {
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
  std::snprintf(buf, sizeof buf, "RATE %3s/h HOUR %4ld LAST %5s", rate.c_str(), std::min(r.lastHour, 9999L), since.c_str());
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
