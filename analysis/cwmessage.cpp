// cwmessage.cpp -- the CW message templates of F9 to F12: their check at start and the text
// each one keys, with the station's call, the call worked, the exchange and the report.
#include <array>

#include "analysis/analysis.h"

namespace kavrin {

namespace {

constexpr std::array<std::string_view, 4> placeholders = {"mycall", "call", "exch", "rst"};

bool known(std::string_view name) {
  for (std::string_view p : placeholders)
    if (p == name) return true;
  return false;
}

// A value from the settings or the entry line keys only the signs of a call or a county:
// a "+" or "-" would change cwdaemon's speed, and an Esc would be a request.
std::string keyable(std::string_view value) {
  std::string out;
  for (char c : value) {
    char u = upperAscii(c);
    if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '/') out += u;
  }
  return out;
}

} // namespace

std::string cwTemplateError(std::string_view tmpl) {
  if (tmpl.size() > cwTemplateMax)
    return "the message is longer than " + std::to_string(cwTemplateMax) + " characters";
  for (size_t i = 0; i < tmpl.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(tmpl[i]);
    if (c < 32 || c > 126) return "only printable ASCII characters can be keyed";
    if (c == '}') return "a } without its {";
    if (c != '{') continue;
    size_t close = tmpl.find('}', i + 1);
    if (close == std::string_view::npos) return "a { without its }";
    std::string_view name = tmpl.substr(i + 1, close - i - 1);
    if (!known(name))
      return "unknown placeholder {" + std::string(name) + "} (known: {mycall} {call} {exch} {rst})";
    i = close;
  }
  return "";
}

bool usesPlaceholder(std::string_view tmpl, std::string_view name) {
  return tmpl.find("{" + std::string(name) + "}") != std::string_view::npos;
}

std::string cutNumbers(std::string_view rst) {
  std::string out(rst);
  for (char& c : out)
    if (c == '9') c = 'N';
  return out;
}

std::string expandCwMessage(std::string_view tmpl, const CwValues& v) {
  std::string filled;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '{') {
      filled += upperAscii(tmpl[i]);
      continue;
    }
    size_t close = tmpl.find('}', i + 1);
    if (close == std::string_view::npos) break; // not a good template: the rest is left out
    std::string_view name = tmpl.substr(i + 1, close - i - 1);
    if (name == "mycall") filled += keyable(v.myCall);
    else if (name == "call") filled += keyable(v.call);
    else if (name == "exch") filled += keyable(v.exchange);
    else if (name == "rst") filled += cutNumbers(keyable(v.rst));
    i = close;
  }
  std::string out;
  for (char c : filled) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

} // namespace kavrin
