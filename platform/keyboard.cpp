// keyboard.cpp -- taking keys from the terminal, or from a script in tests.
#include "platform/platform.h"

namespace kavrin {

namespace {

std::optional<KeyCode> takeBuffered(Keyboard& k) {
  if (k.buffer.empty()) return std::nullopt;
  KeyCode key = k.buffer.front();
  k.buffer.pop_front();
  return key;
}

// Runs the hooks at the head of the script; then a key step is next, or nothing is left.
void runHooks(Keyboard& k) {
  while (!k.script.empty() && k.script.front().hook) {
    auto hook = std::move(k.script.front().hook);
    k.script.pop_front();
    hook();
  }
}

// Hooks marked as typed ahead run when the program looks for keys typed while it works.
void runTypedAheadHooks(Keyboard& k) {
  while (!k.script.empty() && k.script.front().hook && k.script.front().typeAhead) {
    auto hook = std::move(k.script.front().hook);
    k.script.pop_front();
    hook();
  }
}

// The scripted key typed while an operation runs, if one is next.
std::optional<KeyCode> typedAheadScripted(Keyboard& k) {
  runTypedAheadHooks(k);
  if (!k.script.empty() && !k.script.front().hook && k.script.front().typeAhead) return k.script.front().key;
  return std::nullopt;
}

std::optional<KeyCode> takeScripted(Keyboard& k) {
  runHooks(k);
  if (k.script.empty()) throw ScriptExhausted{};
  KeyCode key = k.script.front().key;
  k.script.pop_front();
  return key;
}

} // namespace

std::optional<KeyCode> pollKey(Platform& p) {
  Keyboard& k = p.keyboard;
  if (auto key = takeBuffered(k)) return key;
  if (k.scripted) {
    // Only keys marked as typed ahead were typed while the operation ran.
    if (typedAheadScripted(k)) return takeScripted(k);
    return std::nullopt;
  }
  if (p.terminal) readTerminalKeys(p, 0);
  return takeBuffered(k);
}

std::optional<KeyCode> peekKey(Platform& p) {
  Keyboard& k = p.keyboard;
  if (!k.buffer.empty()) return k.buffer.front();
  if (k.scripted) return typedAheadScripted(k);
  if (p.terminal) readTerminalKeys(p, 0);
  if (!k.buffer.empty()) return k.buffer.front();
  return std::nullopt;
}

std::optional<KeyCode> waitKey(Platform& p, int timeoutMs, std::span<const DeviceWait> devices) {
  Keyboard& k = p.keyboard;
  if (auto key = takeBuffered(k)) return key;
  if (k.scripted) return takeScripted(k);
  presentScreen(p);
  if (p.terminal)
    readTerminalKeys(p, timeoutMs, devices);
  else
    throw EndRequest{}; // no keyboard at all: nothing more can happen
  return takeBuffered(k);
}

bool keyWaiting(Platform& p) {
  Keyboard& k = p.keyboard;
  if (!k.buffer.empty()) return true;
  if (k.scripted || !p.terminal) return false;
  readTerminalKeys(p, 0);
  return !k.buffer.empty();
}

} // namespace kavrin
