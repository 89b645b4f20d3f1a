// history.cpp -- `kavrind import-history FILE`: a call history brought into base.txt, so that
// the entry line proposes the county of a known call from the first QSO on. Reads the N1MM
// call-history format and plain CALL,COUNTY lines (such as a DOK list). A call already in the
// base keeps its record unless the file's county differs, which then replaces the county in
// place, as the F4 merge does; a new call is appended as a base record with its call and
// county and blanks elsewhere.
#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <stdexcept>

#include "app/commands.h"

namespace kavrin {

namespace {

bool sameName(std::string_view a, std::string_view b) { return upperAscii(std::string(a)) == upperAscii(std::string(b)); }

std::string trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return std::string(s.substr(a, b - a + 1));
}

// One comma-separated row; a field in double quotes may hold commas, and "" stands for one
// quote inside it. False when a quote is not closed.
bool splitRow(std::string_view line, std::vector<std::string>& fields) {
  fields.clear();
  size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string field;
    if (i < line.size() && line[i] == '"') {
      ++i;
      for (;;) {
        if (i >= line.size()) return false;
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      size_t comma = line.find(',', i);
      i = comma == std::string_view::npos ? line.size() : comma;
    } else {
      size_t comma = line.find(',', i);
      field = trim(line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i));
      i = comma == std::string_view::npos ? line.size() : comma;
    }
    fields.push_back(field);
    if (i >= line.size()) return true;
    ++i; // the comma
  }
}

bool isCallCharacter(char c) { return c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// Why a row cannot go into the base, or "" when it can.
std::string rowDefect(const std::string& call, const std::string& county, bool hasCounty, std::string_view column) {
  if (call.empty()) return "no call sign";
  if (!std::all_of(call.begin(), call.end(), isCallCharacter)) return "\"" + call + "\" is no call sign";
  if (call.size() > 11) return "the call sign is longer than 11 characters";
  if (!hasCounty) return "no " + std::string(column) + " field";
  if (county.empty()) return "no county";
  if (county.size() > 5) return "the county is longer than 5 characters";
  if (!std::all_of(county.begin(), county.end(), isCallCharacter))
    return "the county has characters other than letters, digits and /";
  return "";
}

constexpr std::string_view sameCounty = "already in base.txt with this county";

} // namespace

CallHistory parseCallHistory(std::string_view text, std::string_view column) {
  CallHistory h;
  // Without a header a row is CALL,COUNTY.
  size_t callAt = 0, countyAt = 1;
  std::vector<std::string> fields;
  int number = 0;
  size_t start = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") start = 3; // a byte-order mark
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    if (t.size() >= 9 && sameName(t.substr(0, 9), "!!Order!!")) {
      if (!splitRow(t, fields)) throw std::invalid_argument("line " + std::to_string(number) + ": a quote is not closed");
      // The names after "!!Order!!" are the columns of the rows, the first name column 0.
      auto find = [&](std::string_view name) {
        for (size_t i = 1; i < fields.size(); ++i)
          if (sameName(fields[i], name)) return i - 1;
        throw std::invalid_argument("line " + std::to_string(number) + ": the !!Order!! header names no " +
                                    std::string(name) + " column");
      };
      callAt = find("Call");
      countyAt = find(column);
      continue;
    }
    if (t.rfind("!!", 0) == 0) continue; // other directives of the format
    if (!splitRow(t, fields)) {
      h.skipped.push_back({number, "", "a quote is not closed"});
      continue;
    }
    std::string call = callAt < fields.size() ? upperAscii(trim(fields[callAt])) : "";
    bool hasCounty = countyAt < fields.size();
    std::string county = hasCounty ? upperAscii(trim(fields[countyAt])) : "";
    std::string defect = rowDefect(call, county, hasCounty, column);
    if (defect.empty())
      h.rows.push_back({number, call, county});
    else
      h.skipped.push_back({number, call, defect});
  }
  return h;
}

int importHistoryCommand(Platform& p, const Config&, const CommandArgs& args, std::ostream& out, std::ostream& err) {
  std::string column = "Exch1", file;
  bool verbose = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--verbose" || a == "-v") {
      verbose = true;
    } else if (a == "--column" && i + 1 < args.size()) {
      column = args[++i];
    } else if (a.rfind("--column=", 0) == 0) {
      column = a.substr(9);
    } else if (!a.empty() && a[0] == '-') {
      err << "kavrind import-history: unknown argument " << a << "\n";
      return exitUsage;
    } else if (file.empty()) {
      file = a;
    } else {
      err << "kavrind import-history: one file only (" << a << ")\n";
      return exitUsage;
    }
  }
  if (file.empty() || column.empty()) {
    err << "kavrind import-history: usage: kavrind import-history [--verbose] [--column NAME] FILE\n";
    return exitUsage;
  }
  std::string path = std::filesystem::absolute(file).string();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    err << "kavrind import-history: cannot read " << file << "\n";
    return exitProblems;
  }
  CallHistory history;
  try {
    history = parseCallHistory(readWholeFile(p, path), column);
  } catch (const std::invalid_argument& e) {
    err << "kavrind import-history: " << file << " " << e.what() << "\n";
    return exitProblems;
  }

  QsoFile base = readQsoFile(p, baseFile);
  if (!base.damage.empty()) {
    for (const Problem& q : base.damage) err << problemText(q) << "\n";
    err << "kavrind import-history: base.txt has damaged records; nothing was changed\n";
    return exitProblems;
  }
  std::string bytes = readWholeFile(p, baseFile);
  std::map<Field<11>, size_t> known; // the first record of each call, as the base is scanned
  for (size_t i = 0; i < base.records.size(); ++i) known.emplace(base.records[i].call, i);
  std::vector<QsoRecord> records = base.records;

  long added = 0, updated = 0;
  std::vector<HistorySkip> skipped = history.skipped;
  for (const HistoryRow& row : history.rows) {
    Field<11> call(row.call);
    Field<5> county(row.county);
    auto it = known.find(call);
    if (it == known.end()) {
      QsoRecord r;
      r.call = call;
      r.county = county;
      QsoImage img = encodeQso(r);
      bytes.append(reinterpret_cast<const char*>(img.data()), img.size());
      known.emplace(call, records.size());
      records.push_back(r);
      ++added;
    } else if (records[it->second].county == county) {
      skipped.push_back({row.line, row.call, std::string(sameCounty)});
    } else {
      records[it->second].county = county;
      bytes.replace(it->second * qsoRecordLength + qsoAt.county, county.width, county.view());
      ++updated;
    }
  }
  std::stable_sort(skipped.begin(), skipped.end(), [](const HistorySkip& a, const HistorySkip& b) { return a.line < b.line; });

  // One line by default; --verbose lists the rows skipped and counts them by reason first.
  std::map<std::string, long> reasons;
  for (const HistorySkip& sk : skipped) {
    ++reasons[sk.reason];
    if (verbose && sk.reason != sameCounty)
      out << file << " line " << sk.line << ": " << (sk.call.empty() ? "" : sk.call + " ") << "skipped: " << sk.reason
          << "\n";
  }
  std::string folder;
  if (added + updated > 0) {
    folder = makeBackup(p);
    writeWholeFile(p, baseFile, bytes);
  }
  out << "import-history: " << added << " added, " << updated << " updated, " << skipped.size() << " skipped";
  if (!verbose && !skipped.empty()) out << " (--verbose lists them)";
  if (!folder.empty()) out << "; the previous files are kept in " << backupRoot(p) << "/" << folder << "/";
  out << "\n";
  if (verbose)
    for (const auto& [reason, n] : reasons) out << "  " << n << " " << reason << "\n";
  return 0;
}

} // namespace kavrin
