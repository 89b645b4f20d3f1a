// callforms.cpp -- call signs taken apart at their first slash, and the rule by which two
// differently written calls are the same station.
#include <algorithm>

#include "analysis/analysis.h"

namespace kavrin {

const std::array<std::string_view, 5> portableDesignators = {"P", "A", "M", "MM", "QRP"};
const std::array<std::string_view, 7> workedDesignators = {"P", "A", "M", "MM", "QRP", "MP", "VLP"};

namespace {
constexpr std::string_view slashedDesignators[] = {"/A", "/P", "/M", "/MM", "/QRP", "/VLP", "/MP"};
}

std::string beforeSlash(std::string_view call) {
  auto slash = call.find('/');
  return std::string(slash == std::string_view::npos ? call : call.substr(0, slash));
}

std::string afterSlash(std::string_view call) {
  auto slash = call.find('/');
  return slash == std::string_view::npos ? std::string() : std::string(call.substr(slash + 1));
}

std::string baseCall(std::string_view call) { return beforeSlash(call); }

std::string swappedCall(std::string_view call) { return afterSlash(call) + "/" + beforeSlash(call); }

std::string typedKey(std::string_view call, DesignatorList list) {
  if (call.find('/') == std::string_view::npos) return std::string(call);
  std::string after = afterSlash(call);
  if (call != athosCall && std::find(list.begin(), list.end(), after) != list.end()) return baseCall(call);
  return swappedCall(call);
}

bool loggedBase(std::string_view logged, std::string& base) {
  auto slash = logged.find('/');
  if (slash == std::string_view::npos || logged == athosCall) return false;
  std::string_view tail = logged.substr(slash);
  if (std::find(std::begin(slashedDesignators), std::end(slashedDesignators), tail) ==
      std::end(slashedDesignators))
    return false;
  base = std::string(logged.substr(0, slash));
  return true;
}

bool isSameStation(std::string_view typed, DesignatorList list, std::string_view logged) {
  std::string key = typedKey(typed, list);
  if (logged == typed || logged == key) return true;
  std::string base;
  return loggedBase(logged, base) && (base == typed || base == key);
}

std::string signedCall(const QsoRecord& r) {
  std::string call = r.call.text();
  std::string add = upperAscii(r.suffix.text());
  add.erase(0, add.find_first_not_of(' '));
  if (!add.empty() && add[0] == '/') add.erase(0, 1);
  add.erase(add.find_last_not_of(' ') + 1);
  if (add != "P" && add != "A" && add != "M" && add != "MM") return call;
  std::string designator = "/" + add;
  if (call.ends_with(designator)) return call;
  return call + designator;
}

} // namespace kavrin
