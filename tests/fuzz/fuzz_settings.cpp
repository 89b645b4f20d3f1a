// fuzz_settings.cpp -- the settings file kavrin.cfg and the command line. Only a reasoned
// refusal (std::invalid_argument) comes out of either; a refusal of the file names a line of
// it; CR LF line ends read as LF ones; and the options keep the command and its arguments.
#include <stdexcept>

#include "app/app.h"
#include "screen/program.h"
#include "tests/fuzz/fuzz_support.h"

using namespace kavrin;
using namespace kavrin::fuzz;

namespace {

struct Outcome {
  bool ok = false;
  std::string error;
  Config config;
  PrinterSettings printer;
};

Outcome applyText(std::string_view text) {
  Program p;
  Outcome o;
  try {
    applySettingsText({p.config, p.platform}, text);
    o.ok = true;
  } catch (const std::invalid_argument& e) {
    o.error = e.what();
  }
  o.config = p.config;
  o.printer = p.platform.printer.settings;
  return o;
}

bool sameConfig(const Config& a, const Config& b) {
  return a.stationCall == b.stationCall && a.sentExchange == b.sentExchange && a.name == b.name &&
         a.address == b.address && a.email == b.email && a.soapbox == b.soapbox && a.power == b.power &&
         a.contest == b.contest && a.dataDir == b.dataDir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  // The first byte chooses: the settings file, or a command line of NUL-separated words.
  if (size == 0) return 0;
  std::string_view body = all.substr(1);
  if (data[0] & 1) {
    Outcome lf = applyText(body);
    if (!lf.ok) {
      require(lf.error.rfind("kavrin.cfg line ", 0) == 0, "a refusal that names no line", lf.error);
      long line = std::strtol(lf.error.c_str() + 16, nullptr, 10);
      long lines = 1;
      for (char c : body) lines += c == '\n';
      require(line >= 1 && line <= lines, "a refusal names a line the file lacks", lf.error);
    }
    // The same file written with CR LF line ends.
    std::string crlf;
    for (char c : body) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    Outcome dos = applyText(crlf);
    require(dos.ok == lf.ok && dos.error == lf.error, "CR LF changes the outcome", lf.error + " / " + dos.error);
    if (lf.ok) {
      require(sameConfig(dos.config, lf.config), "CR LF changes the settings");
      require(dos.printer.target == lf.printer.target && dos.printer.kind == lf.printer.kind &&
                  dos.printer.utf8 == lf.printer.utf8 && dos.config.sound == lf.config.sound,
              "CR LF changes the printer or sound");
    }
    return 0;
  }
  std::vector<std::string> args;
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find('\0', start);
    if (end == std::string_view::npos) end = body.size();
    args.emplace_back(body.substr(start, end - start));
    start = end + 1;
  }
  try {
    Options o = parseOptions(args);
    // What follows the options is handed on whole, from the first word that is no option.
    if (!o.rest.empty()) {
      require(o.rest.size() <= args.size(), "more rest than arguments");
      for (size_t i = 0; i < o.rest.size(); ++i)
        require(o.rest[i] == args[args.size() - o.rest.size() + i], "the command's arguments changed");
      require(o.rest[0].empty() || o.rest[0][0] != '-', "an option taken as the command");
    }
    Program p;
    for (auto& [k, v] : o.settings) {
      try {
        applySetting({p.config, p.platform}, k, v);
      } catch (const std::invalid_argument&) {
      }
    }
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
