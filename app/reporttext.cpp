// reporttext.cpp -- the report as plain text for a terminal or a mail: the heading, then each
// table with its columns aligned and its notes below it.
#include "app/commands.h"

namespace kavrin {

namespace {

// Display width of UTF-8 text: one column per character.
size_t widthOf(std::string_view s) {
  // A UTF-8 continuation byte has the bits 10xxxxxx, so masking with 0xC0 gives 0x80 for it and it
  // is not counted. "Ö" takes two bytes and counts as one column.
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Text already as wide as the column comes back unchanged. The comparison must precede the
// subtraction, because size_t would wrap to a huge fill when the text is wider.
std::string padded(const std::string& s, size_t width, bool right) {
  std::string fill(width > widthOf(s) ? width - widthOf(s) : 0, ' ');
  return right ? fill + s : s + fill;
}

std::string withoutTrailingBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Works in two passes: the widest head or cell of each column is measured first, then the lines
// are laid out with those widths.
void writeTable(std::string& out, const ReportTable& t) {
  out += "\n" + upperAscii(t.title) + "\n";
  std::vector<size_t> widths;
  bool heads = false;
  for (const ReportColumn& c : t.columns) {
    widths.push_back(widthOf(c.head));
    heads = heads || !c.head.empty();
  }
  // Cells beyond the last column are neither measured nor printed.
  for (const auto& row : t.rows)
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], widthOf(row[i]));
  auto line = [&](auto cell) {
    std::string s;
    // With widths 4 and 3 and a number in the second column, "DL" and "7" give "DL", six blanks
    // and "7": two of padding, two between the columns, two of padding.
    for (size_t i = 0; i < t.columns.size(); ++i) s += (i ? "  " : "") + padded(cell(i), widths[i], t.columns[i].number);
    out += withoutTrailingBlanks(s) + "\n";
  };
  // The head line is left out when no column has a head or when there are no rows to stand under
  // it.
  if (heads && !t.rows.empty()) line([&](size_t i) { return t.columns[i].head; });
  // A row shorter than the column list is filled up with empty cells, so row[i] is never read past
  // its end.
  for (const auto& row : t.rows) line([&](size_t i) { return i < row.size() ? row[i] : std::string(); });
  for (const std::string& n : t.notes) out += n + "\n";
}

void writeContest(std::string& out, const ContestReport& r) {
  const ReportHeading& h = r.heading;
  out += (h.call.empty() ? std::string("(no call set)") : h.call) + "  " + h.contest + "\n";
  if (!h.operators.empty()) out += "Operators: " + h.operators + "\n";
  std::string categories;
  for (const std::string& c : h.categories) categories += (categories.empty() ? "" : " ") + c;
  out += "Category: " + categories + "\n";
  // The first and last minute are used only when at least one QSO was counted.
  if (r.qsos > 0)
    out += "Period: " + minuteText(r.firstMinute) + " to " + minuteText(r.lastMinute) + " UTC\n";
  else
    out += "The log holds no QSO.\n";
  for (const ReportTable& t : reportTables(r)) writeTable(out, t);
}

} // namespace

std::string reportText(const std::vector<ContestReport>& contests, ReportScope scope) {
  std::string out;
  if (scope == ReportScope::Contest) {
    out += "KAVRIN REPORT\n";
    for (const ContestReport& r : contests) writeContest(out, r);
    return out;
  }
  out += "KAVRIN REPORT OF THE ARCHIVE kavrin.log: " +
         (contests.empty() ? std::string("it holds no contest") : std::to_string(contests.size()) +
                                                                      (contests.size() == 1 ? " contest" : " contests")) +
         "\n";
  for (size_t i = 0; i < contests.size(); ++i) {
    out += "\n==== CONTEST " + std::to_string(i + 1) + " OF " + std::to_string(contests.size()) + " ====\n";
    writeContest(out, contests[i]);
  }
  return out;
}

} // namespace kavrin
