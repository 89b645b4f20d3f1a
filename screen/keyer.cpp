// keyer.cpp -- the CW keys: F9 to F12 send their messages through cwdaemon, PgUp and PgDn
// change the speed, Esc stops a message being keyed; the keyer's state stands at the right
// end of row 24. With no keyer set, every one of them does nothing.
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
constexpr std::string_view keyerMessages[] = {noHostMessage,     refusedMessage,   noAnswerMessage,  notSentMessage,
                                              noTextMessage,     noCallMessage,    noRigMessage,     rigNoMorseMessage,
                                              rigNoStopMessage,  rigNoSpeedMessage};
constexpr bool fillTheMessageArea() {
  for (std::string_view m : keyerMessages)
    if (m.size() != messageWidth) return false;
  return true;
}
static_assert(fillTheMessageArea());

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

} // namespace

void startKeyer(Program& p) {
  if (!keyerOn(p) || p.keyer.fd >= 0 || p.keyer.link != CwLink::Off) return;
  if (viaRig(p)) {
    p.keyer = {};
    p.keyer.speed = std::clamp(p.config.cwSpeed, cwSpeedMin, cwSpeedMax);
    p.keyer.link = CwLink::Unknown;
    return;
  }
  openKeyer(p.keyer, p.config.cw, p.config.cwSpeed, monotonicMs(p.platform));
}

void stopKeyer(Program& p) {
  if (viaRig(p) && p.keyer.sending) {
    p.keyer.sending = false;
    stopRigMorse(p.rig, monotonicMs(p.platform));
    pollRig(p.rig, monotonicMs(p.platform)); // sent now: the run is ending
  }
  closeKeyer(p.keyer);
}

std::string keyerStateText(const CwKeyer& k) {
  std::string speed = std::to_string(k.speed);
  if (speed.size() < 2) speed = " " + speed;
  std::string state;
  switch (k.link) {
    case CwLink::NoHost: state = "NO HOST"; break;
    case CwLink::Refused: state = "NO DAEMON"; break;
    case CwLink::NoAnswer: state = "NO ANSWER"; break;
    case CwLink::Failed: state = "NO SOCKET"; break;
    case CwLink::NoRig: state = "NO RIG"; break;
    case CwLink::RigCannot:
      state = k.refused == RigAsk::StopMorse ? "NO STOP" : k.refused == RigAsk::Speed ? "NO SPEED" : "NO MORSE";
      break;
    default: state = "IDLE"; break;
  }
  if (k.sending) state = "SENDING";
  std::string text = " CW " + speed + " WPM " + state;
  text.resize(stateWidth, ' ');
  return text;
}

void showKeyerState(Program& p) {
  if (!keyerOn(p) || !mainScreenShown(p)) return; // the printout's screen has no row 24 of ours
  const CwKeyer& k = p.keyer;
  int fg = 10, bg = 0; // idle: light green on black
  if (k.sending) fg = 15, bg = 4; // keyed: white on red, as an on-air lamp
  else if (k.link != CwLink::Unknown && k.link != CwLink::Ready) fg = 0, bg = 14; // black on yellow
  putBytes(p, stateRow, stateColumn, keyerStateText(k), fg, bg);
}

namespace {

// Reads cwdaemon's replies; a message that went nowhere is told.
void takeReplies(Program& p) {
  switch (pollKeyer(p.keyer, monotonicMs(p.platform))) {
    case CwNews::Refused: reportFailure(p, failureMessage(CwLink::Refused)); break;
    case CwNews::NoAnswer: reportFailure(p, failureMessage(CwLink::NoAnswer)); break;
    case CwNews::Ended:
    case CwNews::None: break;
  }
}

} // namespace

void keyerTurn(Program& p) {
  if (!keyerOn(p)) return;
  if (viaRig(p)) {
    CwKeyer& k = p.keyer;
    if (k.sending && monotonicMs(p.platform) >= k.endsAt) k.sending = false; // rigctld tells no end
    if (!rigAnswering(p.rig) && k.link != CwLink::RigCannot) k.link = CwLink::NoRig;
    else if (rigAnswering(p.rig) && k.link == CwLink::NoRig) k.link = CwLink::Ready;
  } else {
    takeReplies(p);
  }
  showKeyerState(p);
}

void noteRigCwReply(Program& p, const RigReply& reply) {
  if (!keyerOn(p) || !viaRig(p) || reply.code == 0) return;
  CwKeyer& k = p.keyer;
  std::string_view message;
  switch (reply.ask) {
    case RigAsk::Morse:
      k.sending = false;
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
  if (viaRig(p)) return {-1, 0, p.keyer.sending ? p.keyer.endsAt : neverDue}; // rigctld tells no end
  return keyerWait(p.keyer);
}

void cwMessageKey(Program& p, KeyCode key) {
  if (!keyerOn(p)) return;
  const Config& c = p.config;
  const std::string& message = c.cwMessages[static_cast<size_t>(messageIndex(key))];
  const std::string rst = reportSent(p);
  std::string text = expandCwMessage(message, {c.stationCall, p.entry.callText, c.sentExchange, rst});
  if (usesPlaceholder(message, "call") && p.entry.callText.empty()) {
    // "5NN B01" to nobody would answer a caller who has not been heard yet.
    showMessage(p, noCallMessage);
    refusalTones(p, p.tones.notCall);
  } else if (text.empty()) {
    reportFailure(p, noTextMessage);
  } else if (viaRig(p)) {
    CwKeyer& k = p.keyer;
    // A message under way is stopped first, as cwdaemon's is; the speed goes before the text.
    if (k.sending) stopRigMorse(p.rig, monotonicMs(p.platform));
    if (setRigSpeed(p.rig, k.speed, monotonicMs(p.platform)) && sendRigMorse(p.rig, text, monotonicMs(p.platform))) {
      k.sending = true;
      k.link = CwLink::Ready;
      k.sentAt = monotonicMs(p.platform);
      k.sentLength = text.size();
      k.endsAt = k.sentAt + morseMs(text, k.speed);
      if (showsKeyerMessage(p)) blankMessage(p);
    } else {
      k.sending = false;
      k.link = CwLink::NoRig;
      reportFailure(p, failureMessage(CwLink::NoRig));
    }
  } else if (!sendCwText(p.keyer, text, monotonicMs(p.platform))) {
    reportFailure(p, failureMessage(p.keyer.link));
  } else if (showsKeyerMessage(p)) {
    blankMessage(p); // the message went out: an earlier failure of the keyer is over
  }
  showKeyerState(p);
}

void cwSpeedKey(Program& p, KeyCode key) {
  if (!keyerOn(p)) return;
  int wpm = p.keyer.speed + (key == keyPgUp ? cwSpeedStep : -cwSpeedStep);
  if (viaRig(p)) {
    p.keyer.speed = std::clamp(wpm, cwSpeedMin, cwSpeedMax);
    setRigSpeed(p.rig, p.keyer.speed, monotonicMs(p.platform));
  } else {
    setCwSpeed(p.keyer, wpm);
  }
  showKeyerState(p);
}

bool escapeStopsSending(Program& p) {
  if (!keyerOn(p)) return false;
  if (viaRig(p)) {
    CwKeyer& k = p.keyer;
    if (k.sending && monotonicMs(p.platform) >= k.endsAt) k.sending = false;
    if (!k.sending) return false;
    k.sending = false; // what the rig answers is shown when it comes
    stopRigMorse(p.rig, monotonicMs(p.platform));
    showKeyerState(p);
    return true;
  }
  takeReplies(p); // a message that has ended meanwhile is not stopped
  if (!p.keyer.sending) return false;
  abortCw(p.keyer);
  showKeyerState(p);
  return true;
}

} // namespace kavrin
