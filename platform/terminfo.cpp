// terminfo.cpp -- whether the terminal's description (TERM in the terminfo database) can carry
// the screen: one that is missing, generic (dumb) or cannot place the cursor is refused with
// its reason before anything starts, so that no key is ever taken unseen.
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/platform.h"

// After every header of ours: term.h names each capability as a macro.
#if __has_include(<ncursesw/term.h>)
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#else
#include <curses.h>
#include <term.h>
#endif

namespace kavrin {

namespace {

// The directories curses reads descriptions from (terminfo(5)), each at most once.
std::vector<std::string> descriptionDirs() {
  static const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> dirs;
  if (const char* own = std::getenv("TERMINFO"); own && *own) dirs.push_back(own);
  if (const char* home = std::getenv("HOME"); home && *home) dirs.push_back(std::string(home) + "/.terminfo");
  if (const char* list = std::getenv("TERMINFO_DIRS"); list && *list) {
    const std::string text = list;
    size_t from = 0;
    for (;;) {
      const size_t colon = text.find(':', from);
      const std::string dir = text.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
      if (dir.empty()) dirs.insert(dirs.end(), system.begin(), system.end()); // an empty entry: the system's
      else dirs.push_back(dir);
      if (colon == std::string::npos) break;
      from = colon + 1;
    }
  }
  dirs.insert(dirs.end(), system.begin(), system.end());
  return dirs;
}

// Whether a compiled description of `name` is there at all: curses refuses a generic one
// (dumb) as if there were none, and the two have different reasons.
bool descriptionExists(const std::string& name) {
  if (name.find('/') != std::string::npos) return false;
  static constexpr char hex[] = "0123456789abcdef";
  const unsigned char first = static_cast<unsigned char>(name[0]);
  const std::string byLetter = std::string(1, name[0]) + "/" + name;
  const std::string byHex = std::string{hex[first >> 4], hex[first & 15]} + "/" + name;
  for (const std::string& dir : descriptionDirs())
    if (::access((dir + "/" + byLetter).c_str(), R_OK) == 0 || ::access((dir + "/" + byHex).c_str(), R_OK) == 0)
      return true;
  return false;
}

bool hasString(const char* s) { return s && s != reinterpret_cast<const char*>(-1) && *s; }

} // namespace

std::string terminalRefusal(const char* term) {
  if (!term || !*term)
    return "TERM is not set, so the terminal's type is unknown; set it to the terminal's type (such as "
           "TERM=xterm-256color)";
  const std::string name = term;
  const std::string cannotPlace = "the terminal \"" + name + "\" (TERM) cannot place the cursor; the logger needs " +
                                  "a full-screen terminal of at least " + std::to_string(screenCols) + "x" +
                                  std::to_string(screenRows);
  int found = 0;
  const bool read = setupterm(term, STDOUT_FILENO, &found) == OK;
  if (!read) {
    if (found == -1) return "the terminfo database was not found, so the terminal \"" + name + "\" (TERM) is unknown";
    if (found == 1 || descriptionExists(name)) return cannotPlace; // hardcopy, or generic
    return "no description of the terminal \"" + name + "\" (TERM) was found in the terminfo database; set TERM " +
           "to the terminal's type (such as TERM=xterm-256color)";
  }
  const bool placesCursor = hasString(cursor_address) && !hard_copy;
  del_curterm(cur_term);
  return placesCursor ? "" : cannotPlace;
}

} // namespace kavrin
