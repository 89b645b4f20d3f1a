// fuzz_history.cpp -- the call-history import parser. Only a reasoned refusal comes out; every
// row kept fits the base record (a call of up to 11 call characters, a county of up to 5);
// rows and skips name lines of the file in order; CR LF reads as LF.
#include <algorithm>
#include <stdexcept>

#include "app/commands.h"
#include "tests/fuzz/fuzz_support.h"

using namespace kavrin;
using namespace kavrin::fuzz;

namespace {

bool callCharacters(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); });
}

struct Parsed {
  bool ok = false;
  std::string error;
  CallHistory h;
};

Parsed parse(std::string_view text, std::string_view column) {
  Parsed r;
  try {
    r.h = parseCallHistory(text, column);
    r.ok = true;
  } catch (const std::invalid_argument& e) {
    r.error = e.what();
  }
  return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{std::string_view(reinterpret_cast<const char*>(data), size)};
  std::string column(in.take(in.byte() % 8));
  if (column.empty()) column = "Exch1";
  std::string_view text = in.rest;
  Parsed lf = parse(text, column);
  if (!lf.ok) return 0;
  long lines = 1;
  for (char c : text) lines += c == '\n';
  int last = 0;
  for (const HistoryRow& r : lf.h.rows) {
    require(r.line > last && r.line <= lines, "row lines out of order");
    last = r.line;
    require(!r.call.empty() && r.call.size() <= 11 && callCharacters(r.call), "a kept call does not fit", r.call);
    require(!r.county.empty() && r.county.size() <= 5 && callCharacters(r.county), "a kept county does not fit",
            r.county);
  }
  for (const HistorySkip& s : lf.h.skipped) {
    require(s.line >= 1 && s.line <= lines, "a skip names a line the file lacks");
    require(!s.reason.empty(), "a skip without a reason");
  }
  // The same file with CR LF line ends, unless it already has CRs of its own.
  if (text.find('\r') != std::string_view::npos) return 0;
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  Parsed dos = parse(crlf, column);
  require(dos.ok, "CR LF makes a file unreadable", dos.error);
  require(dos.h.rows.size() == lf.h.rows.size() && dos.h.skipped.size() == lf.h.skipped.size(),
          "CR LF changes the rows");
  for (size_t i = 0; i < lf.h.rows.size(); ++i)
    require(dos.h.rows[i].call == lf.h.rows[i].call && dos.h.rows[i].county == lf.h.rows[i].county &&
                dos.h.rows[i].line == lf.h.rows[i].line,
            "CR LF changes a row");
  return 0;
}
