// reporthtml.cpp -- the report as one self-contained HTML5 page: a style block (with a print
// style for A4) and inline SVG charts, no script, no external file or font. The page is written
// as well-formed XML as well, so that an XML parser reads it as it stands; every chart has its
// numbers in a table beside it.
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/commands.h"

namespace kavrin {

namespace {

// Text for the page: valid UTF-8 as it is (a byte that is none is taken as Latin-1, as an
// older editor saves kavrin.cfg), the five XML specials as entities, control characters as blanks.
std::string escaped(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t length = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    bool valid = length > 0 && i + length <= s.size();
    for (size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (!valid) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
      ++i;
      continue;
    }
    if (length > 1) {
      out.append(s.substr(i, length));
      i += length;
      continue;
    }
    ++i;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
    }
  }
  return out;
}

std::string num(double v) { // a coordinate, to a tenth
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", std::round(v * 10) / 10);
  std::string s = text;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s == "-0" ? "0" : s;
}

// The plot area of every chart, in the units of its viewBox.
constexpr double chartWidth = 760, chartHeight = 270;
constexpr double plotLeft = 52, plotRight = 708, plotTop = 34, plotBottom = 222;
constexpr double plotWidth = plotRight - plotLeft, plotHeight = plotBottom - plotTop;
constexpr const char* inkColour = "#222222";
constexpr const char* gridColour = "#c8c8c8";
constexpr const char* qsoColour = "#1f4e8c";        // dark blue: reads on paper and in grey
constexpr const char* multiplierColour = "#b4441c"; // rust, dashed as well for a grey printer
constexpr size_t mostLabels = 24;                   // hour labels along the axis

// An axis from 0 to a round top in four or five steps of 1, 2 or 5 times a power of ten.
struct Scale {
  long top = 1, step = 1;
};
Scale scaleFor(long most) {
  Scale s;
  if (most <= 0) return s;
  double raw = static_cast<double>(most) / 4;
  long magnitude = 1;
  while (magnitude * 10 <= raw) magnitude *= 10;
  for (long f : {1L, 2L, 5L, 10L})
    if (f * magnitude >= raw) {
      s.step = f * magnitude;
      break;
    }
  s.top = (most + s.step - 1) / s.step * s.step;
  return s;
}

double yOf(long v, const Scale& s) { return plotBottom - plotHeight * static_cast<double>(v) / static_cast<double>(s.top); }

std::string text(double x, double y, std::string_view anchor, const std::string& content, std::string_view cls = "") {
  return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + std::string(anchor) + "\"" +
         (cls.empty() ? std::string() : " class=\"" + std::string(cls) + "\"") + ">" + escaped(content) + "</text>\n";
}

std::string line(double x1, double y1, double x2, double y2, const char* colour, std::string_view extra = "") {
  return "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) + "\" stroke=\"" +
         colour + "\" stroke-width=\"1\"" + std::string(extra) + "/>\n";
}

std::string svgStart(std::string_view cls, const std::string& title) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart " + std::string(cls) + "\" viewBox=\"0 0 " +
         num(chartWidth) + " " + num(chartHeight) + "\" role=\"img\">\n<title>" + escaped(title) + "</title>\n";
}

// The grid lines and labels of an axis; `right` puts the labels right of the plot.
std::string axis(const Scale& s, bool right, bool grid, const std::string& title, const char* colour) {
  std::string out;
  for (long v = 0; v <= s.top; v += s.step) {
    double y = yOf(v, s);
    if (grid) out += line(plotLeft, y, plotRight, y, gridColour);
    out += text(right ? plotRight + 6 : plotLeft - 6, y + 4, right ? "start" : "end", std::to_string(v));
  }
  out += "<text x=\"" + num(right ? plotRight : plotLeft) + "\" y=\"" + num(plotTop - 12) + "\" text-anchor=\"" +
         (right ? "end" : "start") + "\" fill=\"" + colour + "\">" + escaped(title) + "</text>\n";
  return out;
}

std::string hourLabel(long minute) { return minuteText(minute).substr(11, 2); }
std::string dayLabel(long minute) { // "05.12."
  std::string t = minuteText(minute);
  return t.substr(8, 2) + "." + t.substr(5, 2) + ".";
}

// The hour labels under the plot at the given x of each hour, with the date under the first
// hour and under each midnight.
std::string timeAxis(const std::vector<RateHour>& hours, const std::function<double(size_t)>& xOfHour) {
  std::string out = line(plotLeft, plotBottom, plotRight, plotBottom, inkColour);
  size_t every = (hours.size() + mostLabels - 1) / mostLabels;
  for (size_t i = 0; i < hours.size(); ++i) {
    bool midnight = hours[i].start % 1440 == 0;
    if (i % every == 0 || midnight) out += text(xOfHour(i), plotBottom + 16, "middle", hourLabel(hours[i].start));
    if (i == 0 || midnight) out += text(xOfHour(i), plotBottom + 32, "middle", dayLabel(hours[i].start), "day");
  }
  out += text(plotRight, chartHeight - 4, "end", "UTC");
  return out;
}

std::string hourChart(const ContestReport& r) {
  long most = 0;
  for (const RateHour& h : r.hours) most = std::max(most, h.qsos);
  Scale s = scaleFor(most);
  double slot = plotWidth / static_cast<double>(r.hours.size());
  std::string out = svgStart("hours", "QSOs per hour");
  out += axis(s, false, true, "QSOs per hour", qsoColour);
  for (size_t i = 0; i < r.hours.size(); ++i) {
    const RateHour& h = r.hours[i];
    double x = plotLeft + slot * static_cast<double>(i) + slot * 0.12, width = slot * 0.76;
    double y = yOf(h.qsos, s);
    out += "<rect class=\"hour-bar\" x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(width) +
           "\" height=\"" + num(plotBottom - y) + "\" fill=\"" + qsoColour + "\"><title>" +
           escaped(minuteText(h.start) + ": " + std::to_string(h.qsos) + " QSOs") + "</title></rect>\n";
    if (h.qsos > 0 && r.hours.size() <= mostLabels) out += text(x + width / 2, y - 4, "middle", std::to_string(h.qsos));
  }
  out += timeAxis(r.hours, [&](size_t i) { return plotLeft + slot * (static_cast<double>(i) + 0.5); });
  return out + "</svg>\n";
}

std::string totalsChart(const ContestReport& r) {
  long start = r.hours.front().start, end = r.hours.back().start + 60;
  long mostQsos = 0, mostMultipliers = 0;
  for (const RateStep& st : r.steps) {
    mostQsos = std::max(mostQsos, st.qsos);
    mostMultipliers = std::max(mostMultipliers, st.multipliers);
  }
  Scale qs = scaleFor(mostQsos), ms = scaleFor(mostMultipliers);
  auto xOf = [&](long minute) {
    return plotLeft + plotWidth * static_cast<double>(minute - start) / static_cast<double>(end - start);
  };
  std::string out = svgStart("totals", "QSOs and multipliers so far");
  out += axis(qs, false, true, "QSOs so far", qsoColour);
  out += axis(ms, true, false, "multipliers so far (dashed)", multiplierColour);
  for (size_t i = 0; i <= r.hours.size(); ++i) {
    double x = xOf(start + 60 * static_cast<long>(i));
    out += line(x, plotBottom, x, plotBottom + 4, inkColour);
  }
  std::string qsoPoints, multiplierPoints;
  for (const RateStep& st : r.steps) {
    qsoPoints += (qsoPoints.empty() ? "" : " ") + num(xOf(st.at)) + "," + num(yOf(st.qsos, qs));
    multiplierPoints += (multiplierPoints.empty() ? "" : " ") + num(xOf(st.at)) + "," + num(yOf(st.multipliers, ms));
  }
  out += "<polyline class=\"qsos\" points=\"" + qsoPoints + "\" fill=\"none\" stroke=\"" + qsoColour +
         "\" stroke-width=\"2.5\"/>\n";
  out += "<polyline class=\"multipliers\" points=\"" + multiplierPoints + "\" fill=\"none\" stroke=\"" +
         multiplierColour + "\" stroke-width=\"2.5\" stroke-dasharray=\"7 4\"/>\n";
  out += timeAxis(r.hours, [&](size_t i) { return xOf(r.hours[i].start + 30); });
  return out + "</svg>\n";
}

std::string frequencyChart(const ContestReport& r) {
  long most = 0;
  for (const QsoCount& c : r.frequencies) most = std::max(most, c.qsos);
  Scale s = scaleFor(most);
  double slot = plotWidth / static_cast<double>(r.frequencies.size());
  size_t every = (r.frequencies.size() + mostLabels - 1) / mostLabels;
  std::string out = svgStart("frequencies", "QSOs per 5 kHz");
  out += axis(s, false, true, "QSOs per 5 kHz", qsoColour);
  for (size_t i = 0; i < r.frequencies.size(); ++i) {
    const QsoCount& c = r.frequencies[i];
    double x = plotLeft + slot * static_cast<double>(i) + slot * 0.08, width = slot * 0.84;
    double y = yOf(c.qsos, s);
    out += "<rect class=\"frequency-bar\" x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(width) +
           "\" height=\"" + num(plotBottom - y) + "\" fill=\"" + qsoColour + "\"><title>" +
           escaped(c.name + " kHz: " + std::to_string(c.qsos) + " QSOs") + "</title></rect>\n";
    if (i % every == 0) out += text(plotLeft + slot * static_cast<double>(i), plotBottom + 16, "middle", c.key);
  }
  out += line(plotLeft, plotBottom, plotRight, plotBottom, inkColour);
  out += text(plotRight, chartHeight - 4, "end", "kHz");
  return out + "</svg>\n";
}

std::string tableHtml(const ReportTable& t) {
  std::string notes;
  for (const std::string& n : t.notes) notes += "<p class=\"note\">" + escaped(n) + "</p>\n";
  if (t.rows.empty()) return notes; // they say why
  std::string out = "<table class=\"" + t.name + "\">\n";
  bool heads = std::any_of(t.columns.begin(), t.columns.end(), [](const ReportColumn& c) { return !c.head.empty(); });
  auto cls = [&](size_t i) { return i < t.columns.size() && t.columns[i].number ? " class=\"n\"" : ""; };
  if (heads) {
    out += "<thead><tr>";
    for (size_t i = 0; i < t.columns.size(); ++i) out += "<th" + std::string(cls(i)) + ">" + escaped(t.columns[i].head) + "</th>";
    out += "</tr></thead>\n";
  }
  out += "<tbody>\n";
  for (const auto& row : t.rows) {
    out += "<tr>";
    for (size_t i = 0; i < row.size(); ++i) out += "<td" + std::string(cls(i)) + ">" + escaped(row[i]) + "</td>";
    out += "</tr>\n";
  }
  return out + "</tbody>\n</table>\n" + notes;
}

std::string figure(const std::string& svg, const std::string& caption) {
  return "<figure>\n" + svg + "<figcaption>" + escaped(caption) + "</figcaption>\n</figure>\n";
}

std::string heading(int level, const std::string& content) {
  std::string h = "h" + std::to_string(level);
  return "<" + h + ">" + escaped(content) + "</" + h + ">\n";
}

// One contest: `level` is the heading level of its title, its parts one below.
std::string contestHtml(const ContestReport& r, int level, const std::string& prefix) {
  const ReportHeading& h = r.heading;
  std::string out = "<section class=\"contest\">\n<header>\n";
  out += heading(level, prefix + (h.call.empty() ? std::string("(no call set)") : h.call) + " \u2013 " + h.contest);
  std::string categories;
  for (const std::string& c : h.categories) categories += (categories.empty() ? "" : " ") + c;
  out += "<p class=\"station\">";
  if (!h.operators.empty()) out += "Operators: " + escaped(h.operators) + "<br/>";
  out += "Category: " + escaped(categories) + "<br/>";
  if (r.qsos > 0)
    out += "Period: " + escaped(minuteText(r.firstMinute)) + " to " + escaped(minuteText(r.lastMinute)) + " UTC";
  else
    out += "<strong>The log holds no QSO.</strong>";
  out += "</p>\n</header>\n";
  for (const ReportTable& t : reportTables(r)) {
    bool charts = t.name == "steps";
    out += "<section class=\"part " + t.name + "\">\n" +
           heading(level + 1, charts ? "QSOs per hour, QSOs and multipliers so far" : t.title);
    if (charts) {
      out += figure(hourChart(r), "QSOs in each clock hour (UTC); the numbers are in the rate sheet above.");
      out += figure(totalsChart(r), "QSOs so far (solid, left scale) and multipliers so far (dashed, right scale: 2 "
                                    "per entity, 1 per county), every 10 minutes; the numbers are in the table below.");
    }
    if (t.name == "frequencies") out += figure(frequencyChart(r), "QSOs in each 5 kHz of the band.");
    if (charts) out += "<p class=\"caption\">" + escaped(t.title) + ":</p>\n";
    out += tableHtml(t) + "</section>\n";
  }
  return out + "</section>\n";
}

constexpr const char* style = R"(
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; color: #111; background: #fff;
  margin: 1.5em auto; max-width: 60em; padding: 0 1em; line-height: 1.35; font-size: 15px; }
h1 { font-size: 1.6em; margin: 0 0 .4em; }
h2 { font-size: 1.25em; margin: 1.4em 0 .4em; border-bottom: 1px solid #888; }
h3 { font-size: 1.05em; margin: 1.1em 0 .3em; }
section.contest > header h2 { font-size: 1.45em; border-bottom: 2px solid #333; }
p { margin: .3em 0; }
table { border-collapse: collapse; margin: .3em 0 .4em; font-variant-numeric: tabular-nums; }
th, td { border: 1px solid #b0b0b0; padding: .12em .55em; text-align: left; vertical-align: top; }
th { background: #ececec; font-weight: 600; }
td.n, th.n { text-align: right; }
table.steps { font-size: .9em; }
figure { margin: .6em 0 .8em; }
figcaption { font-size: .88em; color: #333; }
svg.chart { display: block; width: 100%; max-width: 760px; height: auto; }
svg.chart text { font-family: inherit; font-size: 12px; fill: #222; }
svg.chart text.day { fill: #555; font-size: 11px; }
p.note { font-size: .92em; }
@page { size: A4; margin: 14mm 12mm; }
@media print {
  body { margin: 0; max-width: none; padding: 0; font-size: 9.5pt; }
  h2, h3 { break-after: avoid; }
  figure, tr, header { break-inside: avoid; }
  section.contest + section.contest { break-before: page; }
  svg.chart { max-width: 100%; }
}
)";

} // namespace

std::string reportHtml(const std::vector<ContestReport>& contests, ReportScope scope) {
  std::string title;
  if (scope == ReportScope::Archive)
    title = "Kavrin report: the archive kavrin.log";
  else if (!contests.empty())
    title = "Kavrin report: " + contests.front().heading.call + " " + contests.front().heading.contest;
  std::string out = "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
                    "<meta charset=\"utf-8\"/>\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
                    "<meta name=\"generator\" content=\"kavrind " KAVRIN_VERSION "\"/>\n<title>" +
                    escaped(title) + "</title>\n<style>" + style + "</style>\n</head>\n<body>\n";
  if (scope == ReportScope::Contest) {
    for (const ContestReport& r : contests) out += contestHtml(r, 1, "");
  } else {
    out += heading(1, "The archive kavrin.log");
    out += "<p>" +
           (contests.empty() ? std::string("The archive holds no contest.")
                             : escaped(std::to_string(contests.size()) + (contests.size() == 1 ? " contest" : " contests") +
                                       ", parted where two successive QSOs are more than two days apart.")) +
           "</p>\n";
    for (size_t i = 0; i < contests.size(); ++i)
      out += contestHtml(contests[i], 2,
                         "Contest " + std::to_string(i + 1) + " of " + std::to_string(contests.size()) + ": ");
  }
  return out + "</body>\n</html>\n";
}

} // namespace kavrin
