// fuzz_prefix.cpp -- the prefix-table reader and the lookup on the table it reads. The table
// has one entry per whole 42-byte record and encodes back to the fields it was read from; a
// lookup finds an entry of the table, with that entry's entity and country.
#include "analysis/analysis.h"
#include "tests/fuzz/fuzz_support.h"

using namespace kavrin;
using namespace kavrin::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{std::string_view(reinterpret_cast<const char*>(data), size)};
  // The first bytes are the call to look up, then the table.
  std::string call(in.take(in.byte() % 16));
  std::string_view bytes = in.rest;
  std::vector<PrefixEntry> table = decodePrefixTable(bytes);
  require(table.size() == bytes.size() / prefixEntryLength, "entry count is not length / 42");
  for (size_t i = 0; i < table.size(); ++i) {
    auto img = encodePrefixEntry(table[i]);
    require(std::equal(img.begin(), img.begin() + 40, bytes.begin() + static_cast<long>(i * prefixEntryLength),
                       [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }),
            "entry fields not kept", std::to_string(i + 1));
    require(decodePrefixEntry(img.data()) == table[i], "entry does not round-trip");
  }
  PrefixMatch m = lookupCall(table, call);
  if (m.found && call != athosCall) {
    require(m.record >= 1 && static_cast<size_t>(m.record) <= table.size(), "match outside the table",
            std::to_string(m.record));
    const PrefixEntry& e = table[static_cast<size_t>(m.record - 1)];
    require(m.country == e.countryName.text(), "country is not the entry's");
    std::string target = lookedUpCall(call);
    require(m.prefix.size() <= target.size() && target.compare(0, m.prefix.size(), m.prefix) == 0,
            "the matched prefix does not begin the call", m.prefix + " " + target);
  }
  return 0;
}
