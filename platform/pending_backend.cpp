// Placeholder for the terminal, key and sound backend until it lands.
#include "platform/platform.h"
namespace kavrin {
struct Terminal {};
struct Sound {};
Terminal* openTerminal() { return nullptr; }
void closeTerminal(Terminal*) {}
void presentScreen(Platform&) {}
void suspendTerminal(Terminal*) {}
void resumeTerminal(Terminal*) {}
void readTerminalKeys(Platform&, int) {}
void openSound(Speaker& s, SoundMode m) { s.mode = m; }
void closeSound(Speaker&) {}
void playTone(Platform& p, double hz, double ticks) { p.speaker.played.push_back({hz, ticks}); }
void decodeKeys(KeyDecoder&, std::string_view, double, std::vector<KeyCode>&) {}
void expireKeys(KeyDecoder&, double, std::vector<KeyCode>&) {}
double msUntilExpiry(const KeyDecoder&, double) { return -1; }
}
