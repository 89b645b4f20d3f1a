// fuzz_ctydat.cpp -- the country file cty.dat as `kavrind prefixes` reads it, and the table
// made of it. A damaged file is refused naming a line it has; what is read holds only
// entities and prefixes of call characters; a table made of it is whole 42-byte records that
// give every entry back by its own prefix and name the version of the file.
#include <stdexcept>

#include "analysis/analysis.h"
#include "tests/fuzz/fuzz_support.h"

using namespace kavrin;
using namespace kavrin::fuzz;

namespace {

bool callText(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/')) return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  long lines = 1;
  for (char c : text) lines += c == '\n';
  CtyFile cty;
  try {
    cty = parseCtyDat(text);
  } catch (const std::invalid_argument& e) {
    const std::string message = e.what();
    require(message.starts_with("line "), "a refusal names no line", message);
    const long line = std::stol(message.substr(5));
    require(line >= 1 && line <= lines, "a refusal names a line the file lacks", message);
    return 0;
  }
  for (const CtyEntity& e : cty.entities) {
    require(callText(e.entity) && e.entity.size() <= 5, "an entity text that does not fit", e.entity);
    require(e.name.size() <= 30, "a name longer than its field", e.name);
    for (const std::string& p : e.prefixes) require(callText(p), "a prefix of other characters", p);
  }
  PrefixTableBuild table;
  try {
    table = buildPrefixTable(cty, {});
  } catch (const std::runtime_error&) {
    return 0; // no table fits: refused before anything is written
  }
  require(table.bytes.size() == table.records * prefixEntryLength, "a table of partial records");
  const std::vector<PrefixEntry> records = decodePrefixTable(table.bytes);
  size_t entries = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    require(table.bytes.compare(i * prefixEntryLength + 40, 2, "\r\n") == 0, "a record without CR LF");
    if (records[i].dxcc.blank()) continue;
    ++entries;
    require(scanPrefixTable(records, records[i].prefix.text()).record == static_cast<int>(i) + 1,
            "an entry its own prefix does not find", records[i].prefix.text());
  }
  require(entries == table.entries, "the entries counted wrong");
  require(prefixTableVersion(records) == (table.versionKept ? cty.version : ""), "the version lost");
  return 0;
}
