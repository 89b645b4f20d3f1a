// keyer.cpp -- the CW keys: F9 to F12 send their messages through cwdaemon, the rig or a
// WinKeyer, PgUp and PgDn change the speed, Esc stops a message being keyed; the keyer's state
// stands at the right end of row 24. With no keyer set, every one of them does nothing.
#include <algorithm>
#include <cmath>

#include "screen/program.h"

namespace kavrin {

namespace {

constexpr int stateRow = liveRow;
constexpr int stateColumn = 60;
constexpr int stateWidth = 21;  // columns 60-80; the worked-before line has 1-58

// The report the message keys: the one being typed, the one confirmed, or the usual one.
std::string reportSent(const Program& p) {
  const EntryState& e = p.entry;
  if (e.entryField == EntryField::RstSent && !e.rstSentText.empty()) return e.rstSentText;
  std::string confirmed(e.work.rstSent.text());
  if (confirmed.find_first_not_of(' ') != std::string::npos) return confirmed;
  return std::string(usualReport);
}

// F9 to F12, or their second keys for desktops that take F10 and F11.
int messageIndex(KeyCode key) {
  switch (key) {
    case keyF9: case keyShiftF(9): return 0;
    case keyF10: case keyInsert: return 1;
    case keyF11: case keyShiftF11: return 2;
    default: return 3;
  }
}

// A message that did not go out, or went nowhere: the operator must not think it was heard.
void reportFailure(Program& p, std::string_view message) {
  showMessage(p, message);
  beep(p, p.tones.no, 2);
}

constexpr std::string_view noHostMessage = "CW HOST NOT FOUND...       ";
constexpr std::string_view refusedMessage = "CWDAEMON NOT RUNNING...    ";
constexpr std::string_view noAnswerMessage = "CWDAEMON DOES NOT ANSWER...";
constexpr std::string_view notSentMessage = "CW NOT SENT...             ";
constexpr std::string_view noTextMessage = "NO TEXT FOR THIS CW KEY... ";
constexpr std::string_view noCallMessage = "NO CALL TYPED FOR THIS KEY ";
constexpr std::string_view noRigMessage = "RIG DOES NOT ANSWER...     ";
constexpr std::string_view rigNoMorseMessage = "RIG CANNOT SEND CW...      ";
constexpr std::string_view rigNoStopMessage = "RIG CANNOT STOP CW...      ";
constexpr std::string_view rigNoSpeedMessage = "RIG CANNOT SET CW SPEED... ";
// The WinKeyer's faults, in the order of WinkeyerFault.
constexpr std::string_view winkeyerMessages[] = {
    "CW NOT SENT...             ", // None: the port is open, the WinKeyer has not answered yet
    "CW PORT NOT FOUND...       ", // Missing
    "CW PORT NEEDS GROUP DIALOUT", // NoAccess
    "CW PORT IS NO SERIAL PORT  ", // NotSerial
    "CW PORT CANNOT BE OPENED...", // CannotOpen
    "WINKEYER UNPLUGGED...      ", // Gone
    "WINKEYER DOES NOT ANSWER...", // NoAnswer
    "WINKEYER SENDS NONSENSE... ", // Nonsense
    "WINKEYER FLOODS THE PORT...", // Flood
};
static_assert(std::size(winkeyerMessages) == static_cast<size_t>(WinkeyerFault::Flood) + 1);
constexpr std::string_view keyerMessages[] = {
    noHostMessage,       refusedMessage,      noAnswerMessage,     notSentMessage,      noTextMessage,
    noCallMessage,       noRigMessage,        rigNoMorseMessage,   rigNoStopMessage,    rigNoSpeedMessage,
    winkeyerMessages[1], winkeyerMessages[2], winkeyerMessages[3], winkeyerMessages[4], winkeyerMessages[5],
    winkeyerMessages[6], winkeyerMessages[7], winkeyerMessages[8]};
constexpr bool fillTheMessageArea() {
  for (std::string_view m : keyerMessages)
    if (m.size() != messageWidth) return false;
  return true;
}
static_assert(fillTheMessageArea());

std::string_view winkeyerMessage(WinkeyerFault fault) {
  return winkeyerMessages[static_cast<size_t>(fault)];
}

std::string_view failureMessage(CwLink link) {
  switch (link) {
    case CwLink::NoRig: return noRigMessage;
    case CwLink::NoHost: return noHostMessage;
    case CwLink::Refused: return refusedMessage;
    case CwLink::NoAnswer: return noAnswerMessage;
    default: return notSentMessage;
  }
}

// The message area holds a failure of the keyer's own; a message of the entry stays.
bool showsKeyerMessage(Program& p) {
  for (std::string_view m : keyerMessages) {
    bool same = true;
    for (int i = 0; i < messageWidth && same; ++i)
      same = cellAt(console(p), messageRow, messageColumn + i).ch == static_cast<uint8_t>(m[static_cast<size_t>(i)]);
    if (same) return true;
  }
  return false;
}

} // namespace

bool keyerOn(const Program& p) { return p.config.cw.on; }

namespace {

bool viaRig(const Program& p) { return p.config.cw.viaRig; }
bool viaWinkeyer(const Program& p) { return !p.config.cw.winkeyer.empty(); }

} // namespace

void startKeyer(Program& p) {
  if (!keyerOn(p) || p.keyer.fd >= 0 || p.keyer.link != CwLink::Off) return;
  if (viaRig(p)) {
    p.keyer = {};
    p.keyer.speed = std::clamp(p.config.cwSpeed, cwSpeedMin, cwSpeedMax);
    p.keyer.link = CwLink::Unknown;
    return;
  }
  if (viaWinkeyer(p)) {
    // A port that cannot be used is told by the first turn; the contest goes on without CW.
    openWinkeyer(p.keyer, p.config.cw.winkeyer, p.config.cwSpeed, p.config.winkeyerPot, monotonicMs(p.platform));
    return;
  }
  openKeyer(p.keyer, p.config.cw, p.config.cwSpeed, monotonicMs(p.platform));
}

void stopKeyer(Program& p) {
  if (viaWinkeyer(p)) {
    closeWinkeyer(p.keyer); // Host Close, also when the run breaks off
    return;
  }
  if (viaRig(p) && p.keyer.sending) {
    p.keyer.sending = false;
    stopRigMorse(p.rig, monotonicMs(p.platform));
    pollRig(p.rig, monotonicMs(p.platform)); // sent now: the run is ending
  }
  closeKeyer(p.keyer);
}

std::string keyerStateText(const Program& p) {
  const CwKeyer& k = p.keyer;
  std::string speed = std::to_string(k.speed);
  if (speed.size() < 2) speed = " " + speed;
  std::string state;
  switch (k.link) {
    case CwLink::NoHost: state = "NO HOST"; break;
    case CwLink::Refused: state = "NO DAEMON"; break;
    case CwLink::NoAnswer: state = "NO ANSWER"; break;
    case CwLink::Failed: state = "NO SOCKET"; break;
    case CwLink::NoRig: state = "NO RIG"; break;
    case CwLink::NoKeyer: state = "NO KEYER"; break;
    case CwLink::RigCannot:
      state = k.refused == RigAsk::StopMorse ? "NO STOP" : k.refused == RigAsk::Speed ? "NO SPEED" : "NO MORSE";
      break;
    default: state = "IDLE"; break;
  }
  if (p.keyerRun.repeating) state = "REPEAT"; // the pause between two CQs
  if (k.sending) state = "SENDING";
  // With Enter's messages the way of working stands where the keyer's name stood.
  std::string_view name = !p.config.esm ? "CW" : p.keyerRun.runMode == RunMode::Run ? "RUN" : "S&P";
  std::string text = " " + std::string(name) + " " + speed + " WPM " + state;
  text.resize(stateWidth, ' ');
  return text;
}

void showKeyerState(Program& p) {
  if (!keyerOn(p) || !mainScreenShown(p)) return; // the printout's screen has no row 24 of ours
  const CwKeyer& k = p.keyer;
  int fg = 10, bg = 0; // idle: light green on black
  if (k.sending) fg = 15, bg = 4; // keyed: white on red, as an on-air lamp
  else if (p.keyerRun.repeating) fg = 11, bg = 0; // the CQ's pause: light cyan on black
  else if (k.link != CwLink::Unknown && k.link != CwLink::Ready) fg = 0, bg = 14; // black on yellow
  putBytes(p, stateRow, stateColumn, keyerStateText(p), fg, bg);
}

namespace {

// Nothing more goes out: a message failed or was stopped.
void dropKeyerRun(Program& p) {
  p.keyerRun.queued.clear();
  p.keyerRun.repeating = false;
  p.keyerRun.repeatAt.reset();
}

// Reads cwdaemon's replies; a message that went nowhere is told.
void takeReplies(Program& p) {
  switch (pollKeyer(p.keyer, monotonicMs(p.platform))) {
    case CwNews::Refused:
      dropKeyerRun(p);
      reportFailure(p, failureMessage(CwLink::Refused));
      break;
    case CwNews::NoAnswer:
      dropKeyerRun(p);
      reportFailure(p, failureMessage(CwLink::NoAnswer));
      break;
    case CwNews::Ended:
    case CwNews::None: break;
  }
}

// Reads the WinKeyer; a fault is told once, when it begins, and ends what was to follow.
void takeWinkeyerBytes(Program& p) {
  CwKeyer& k = p.keyer;
  const WinkeyerNews news = pollWinkeyer(k, monotonicMs(p.platform)); // its echo stays in k.wk.echoed
  if (!news.echo.empty() && currentMode(p) == Mode::TypedCw) noteTypedCwEcho(p, news.echo);
  if (!k.wk.faultNew) return;
  k.wk.faultNew = false;
  dropKeyerRun(p);
  reportFailure(p, winkeyerMessage(k.wk.fault));
}

// The text goes out now, replacing what is keyed. False (shown) when it did not go out.
bool sendNow(Program& p, std::string_view text) {
  CwKeyer& k = p.keyer;
  bool sent = false;
  if (viaRig(p)) {
    // A message under way is stopped first, as cwdaemon's is; the speed goes before the text.
    if (k.sending) stopRigMorse(p.rig, monotonicMs(p.platform));
    if (setRigSpeed(p.rig, k.speed, monotonicMs(p.platform)) && sendRigMorse(p.rig, text, monotonicMs(p.platform))) {
      k.sending = true;
      k.link = CwLink::Ready;
      k.sentAt = monotonicMs(p.platform);
      k.sentLength = text.size();
      k.endsAt = k.sentAt + morseMs(text, k.speed);
      sent = true;
    } else {
      k.sending = false;
      k.link = CwLink::NoRig;
      reportFailure(p, failureMessage(CwLink::NoRig));
    }
  } else if (viaWinkeyer(p)) {
    // A message under way is cleared from the WinKeyer's buffer first.
    sent = sendWinkeyerText(k, text, monotonicMs(p.platform));
    if (!sent) reportFailure(p, winkeyerMessage(k.wk.fault));
  } else if (sendCwText(k, text, monotonicMs(p.platform))) {
    sent = true;
  } else {
    reportFailure(p, failureMessage(k.link));
  }
  if (!sent) dropKeyerRun(p);
  else if (showsKeyerMessage(p)) blankMessage(p); // the text went out: an earlier failure of the keyer is over
  return sent;
}

// The texts queued, as one text as long as the keyer takes; each ends where a word ends.
std::string takeQueued(KeyerRun& r) {
  std::string text;
  while (!r.queued.empty()) {
    const std::string& next = r.queued.front();
    const size_t joined = text.size() + (text.empty() || text.back() == ' ' ? 0 : 1) + next.size();
    if (!text.empty() && joined > cwTextMax) break;
    if (!text.empty() && text.back() != ' ') text += ' ';
    text += next;
    r.queued.pop_front();
  }
  return text;
}

bool rigMessageEnded(Program& p) {
  CwKeyer& k = p.keyer;
  if (k.sending && monotonicMs(p.platform) >= k.endsAt) k.sending = false; // rigctld tells no end
  return !k.sending;
}

// Once nothing is keyed: what waits behind it, or the CQ again after its pause.
void keyNextText(Program& p) {
  KeyerRun& r = p.keyerRun;
  if (p.keyer.sending) return;
  if (!r.queued.empty()) {
    sendNow(p, takeQueued(r));
    return;
  }
  if (!r.repeating) return;
  const double now = monotonicMs(p.platform);
  if (!r.repeatAt) {
    r.repeatAt = now + p.config.cwRepeatSeconds * 1000.0; // the CQ has ended: its pause begins
  } else if (now >= *r.repeatAt) {
    keyCq(p, KeyWay::CutIn); // a failure ends the repeat
  }
}

} // namespace

void keyerTurn(Program& p) {
  if (!keyerOn(p)) return;
  if (viaWinkeyer(p)) {
    takeWinkeyerBytes(p);
  } else if (viaRig(p)) {
    CwKeyer& k = p.keyer;
    rigMessageEnded(p);
    if (!rigAnswering(p.rig) && k.link != CwLink::RigCannot) k.link = CwLink::NoRig;
    else if (rigAnswering(p.rig) && k.link == CwLink::NoRig) k.link = CwLink::Ready;
  } else {
    takeReplies(p);
  }
  keyNextText(p);
  showKeyerState(p);
}

void noteRigCwReply(Program& p, const RigReply& reply) {
  if (!keyerOn(p) || !viaRig(p) || reply.code == 0) return;
  CwKeyer& k = p.keyer;
  std::string_view message;
  switch (reply.ask) {
    case RigAsk::Morse:
      k.sending = false;
      dropKeyerRun(p);
      message = rigNoMorseMessage;
      break;
    case RigAsk::StopMorse: message = rigNoStopMessage; break;
    case RigAsk::Speed: message = rigNoSpeedMessage; break;
    default: return; // a QSY the rig refused: the station line shows where it is
  }
  k.link = CwLink::RigCannot;
  k.refused = reply.ask;
  reportFailure(p, message);
  showKeyerState(p);
}

DeviceWait keyerDeviceWait(const Program& p) {
  if (!keyerOn(p)) return {};
  DeviceWait w = viaRig(p)        ? DeviceWait{-1, 0, p.keyer.sending ? p.keyer.endsAt : neverDue} // rigctld tells no end
                 : viaWinkeyer(p) ? winkeyerWait(p.keyer)
                                  : keyerWait(p.keyer);
  if (p.keyerRun.repeatAt) w.dueAtMs = std::min(w.dueAtMs, *p.keyerRun.repeatAt); // the CQ's pause ends on time
  return w;
}

MessageValues entryValues(const Program& p) {
  const Config& c = p.config;
  return {c.stationCall, p.entry.callText, c.sentExchange, reportSent(p)};
}

bool keyText(Program& p, std::string_view text, KeyWay way) {
  if (!keyerOn(p) || text.empty()) return false;
  KeyerRun& r = p.keyerRun;
  bool sent = true;
  if (way == KeyWay::CutIn) {
    r.queued.clear();
    sent = sendNow(p, text);
  } else if (p.keyer.sending || !r.queued.empty()) {
    r.queued.emplace_back(text);
  } else {
    sent = sendNow(p, text);
  }
  showKeyerState(p);
  return sent;
}

bool keyMessage(Program& p, std::string_view tmpl, const MessageValues& v, KeyWay way) {
  if (!keyerOn(p)) return false;
  if (usesPlaceholder(tmpl, "call") && v.call.empty()) {
    // "5NN B01" to nobody would answer a caller who has not been heard yet.
    showMessage(p, noCallMessage);
    refusalTones(p, p.tones.notCall);
    return false;
  }
  const std::string text = expandCwMessage(tmpl, v.view());
  if (text.empty()) {
    reportFailure(p, noTextMessage);
    return false;
  }
  return keyText(p, text, way);
}

bool keyCq(Program& p, KeyWay way) {
  if (!keyMessage(p, p.config.cwMessages[0], entryValues(p), way)) return false;
  p.keyerRun.repeating = p.config.cwRepeatSeconds > 0; // its pause begins when it has been keyed
  p.keyerRun.repeatAt.reset();
  showKeyerState(p);
  return true;
}

void cwMessageKey(Program& p, KeyCode key) {
  if (!keyerOn(p)) return;
  const int index = messageIndex(key);
  if (index == 0) keyCq(p, KeyWay::CutIn);
  else keyMessage(p, p.config.cwMessages[static_cast<size_t>(index)], entryValues(p), KeyWay::CutIn);
  showKeyerState(p);
}

void stopCqRepeat(Program& p) {
  KeyerRun& r = p.keyerRun;
  if (!r.repeating) return;
  r.repeating = false;
  r.repeatAt.reset();
  showKeyerState(p);
}

bool keyerBusy(const Program& p) {
  return keyerOn(p) && (p.keyer.sending || !p.keyerRun.queued.empty() || p.keyerRun.repeating);
}

void cwSpeedKey(Program& p, KeyCode key) {
  if (!keyerOn(p)) return;
  int wpm = p.keyer.speed + (key == keyPgUp ? cwSpeedStep : -cwSpeedStep);
  if (viaWinkeyer(p)) {
    setWinkeyerSpeed(p.keyer, wpm, monotonicMs(p.platform)); // with the knob on, it rules again when turned
  } else if (viaRig(p)) {
    p.keyer.speed = std::clamp(wpm, cwSpeedMin, cwSpeedMax);
    setRigSpeed(p.rig, p.keyer.speed, monotonicMs(p.platform));
  } else {
    setCwSpeed(p.keyer, wpm);
  }
  showKeyerState(p);
}

bool escapeStopsSending(Program& p) {
  if (!keyerOn(p)) return false;
  bool stopped = !p.keyerRun.queued.empty() || p.keyerRun.repeating;
  dropKeyerRun(p);
  if (viaWinkeyer(p)) {
    takeWinkeyerBytes(p); // a message that has ended meanwhile is not stopped
    if (p.keyer.sending) {
      clearWinkeyer(p.keyer, monotonicMs(p.platform));
      stopped = true;
    }
  } else if (viaRig(p)) {
    if (!rigMessageEnded(p)) {
      p.keyer.sending = false; // what the rig answers is shown when it comes
      stopRigMorse(p.rig, monotonicMs(p.platform));
      stopped = true;
    }
  } else {
    takeReplies(p); // a message that has ended meanwhile is not stopped
    if (p.keyer.sending) {
      abortCw(p.keyer);
      stopped = true;
    }
  }
  if (stopped) showKeyerState(p);
  return stopped;
}

} // namespace kavrin
