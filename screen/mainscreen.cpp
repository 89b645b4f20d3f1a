// mainscreen.cpp -- the main screen: frame, menu, totals panel, the recent-QSO window, the
// entry line and the message area.
#include "screen/program.h"

namespace kavrin {

namespace {

// A colour above 15 cannot be a background, one above 31 no foreground (16-31 blink): black then.
int asBackground(int colour) { return colour >= 0 && colour <= 15 ? colour : 0; }
int asForeground(int colour) { return colour >= 0 && colour <= 31 ? colour : 0; }

// With the fields of qsoColumn these are columns 15, 23, 34, 42, 48, 53, 59, 65 and 73. The frame
// rows, the window rows and the entry line all ask here, so a moved field takes its divider along
// everywhere.
bool isDivider(int col) {
  for (int d : dividerColumns)
    if (d == col) return true;
  return false;
}

// A frame row: `left` at column 1, `right` at 80, `divider` at each divider column, `fill`
// elsewhere (all UTF-8 single characters).
std::string frameRow(std::string_view left, std::string_view divider, std::string_view fill,
                     std::string_view right) {
  std::string row(left);
  // The loop makes 78 cells, which with the two ends fill 80 columns. The box characters take
  // several bytes each in UTF-8, so the string's size is not its width on the screen.
  for (int col = 2; col <= 79; ++col) row += isDivider(col) ? divider : fill;
  row += right;
  return row;
}

// The key is raw CP437, one byte a cell, and the label is UTF-8; drawMainScreen therefore sends
// them through different writers.
struct MenuItem {
  int row, col;
  std::string_view key, label;
};

constexpr MenuItem menu[] = {
    {20, 1, "F1", "NEW CONTEST"},       {20, 22, "F4", "WRITE BASE/SORT"},
    {20, 47, "F7", "LIST LOG"},         {20, 65, "F8", "TONE( )"},
    {21, 1, "F2", "QSO EDIT/DEL"},      {21, 22, "\x18P", "QSO-UP/PAGE-UP"},
    {21, 47, "\x19P", "QSO-DOWN/PAGE-DOWN"}, {22, 1, "F3", "ADD /P/A/QRP"},
    {22, 22, "F5", "OFFSET UTC: "},     {23, 1, "ESC", "QUIT/BREAK"},
    {23, 22, "F6", "PRINT CONTESTLOG"},
};

} // namespace

// A frame colour without a case clears in itself and leaves 0 for the other four. The clear colour
// is not checked here: drawMainScreen passes it through asBackground, so 20 clears in black.
FrameColours frameColoursFor(int f) {
  switch (f) {
  case 4: return {4, 12, 3, 12, 12};
  case 1: return {1, 3, 1, 12, 12};
  case 3: return {14, 6, 6, 6, 12};
  case 10: return {10, 7, 10, 12, 12};
  case 11: return {7, 7, 3, 12, 12};
  case 7: return {7, 3, 3, 12, 12};
  case 6: return {6, 6, 6, 12, 12};
  default: return {f, 0, 0, 0, 0};
  }
}

// The position and the colours stay set on the console afterwards, so a caller names both for each
// write instead of relying on the last one.
void putBytes(Program& p, int row, int col, std::string_view bytes, int fg, int bg) {
  Console& c = console(p);
  locate(c, row, col);
  setColour(c, fg, bg);
  writeText(c, bytes);
}

// Only for UTF-8. Log fields and the arrow keys are CP437 already and go to putBytes, or they
// would be converted a second time.
void putText(Program& p, int row, int col, std::string_view utf8, int fg, int bg) {
  putBytes(p, row, col, cp437(utf8), fg, bg);
}

// The text is not padded: one shorter than the message before it leaves that one's tail standing,
// unless the caller fills it to messageWidth or calls blankMessage first.
void showMessage(Program& p, std::string_view text, int fg) {
  putText(p, messageRow, messageColumn, text, fg, messageBackground);
}

// The width must not be negative, since it becomes the unsigned length of a string.
void blankMessage(Program& p, int width) {
  putBytes(p, messageRow, messageColumn, std::string(width, ' '), 0, messageBackground);
}

void putEntryText(Program& p, int col, std::string_view bytes) { putBytes(p, entryRow, col, bytes, 15, 0); }

void drawBlockCursor(Program& p, int col, int blanksAfter) {
  putBytes(p, entryRow, col, "\xDB" + std::string(blanksAfter, ' '), 30, 0);
}

// The block stands on column 3 and the 11 blanks reach column 14, just short of the divider at 15.
void showEmptyCallField(Program& p) { drawBlockCursor(p, qsoColumn.call, qsoWidth.call); }

void drawMainScreen(Program& p) {
  Console& c = console(p);
  int f = p.colours.frameColour;
  FrameColours fc = frameColoursFor(f);
  setScreenMode(c);
  setBackground(c, asBackground(fc.clear));
  clearScreen(c);
  p.liveRows = {}; // rows 24 and 25 are blank again
  int fg = frameForeground(p);

  putText(p, 1, 1, "╔" + [] { std::string s; for (int i = 0; i < 78; ++i) s += "═"; return s; }() + "╗", fg, 0);
  putText(p, 2, 1, "║", fg, 0);
  // The title fills columns 2 to 15 and the next write starts at 70. The columns between are left
  // to the rig (16-37) and the rate (39-69) of row 2.
  putText(p, 2, 2, "  Kavrin v1.5 ", 15, 0);
  putText(p, 2, 70, "          ║", fg, 0);
  putText(p, 3, 1, frameRow("╠", "╤", "═", "╣"), fg, 0);
  blankWindow(p);

  // This row closes the window and opens the totals panel: the field dividers end in "┴", while
  // the panel's own corners at 12, 27, 37 and 56 point down and are met by the "┴" of row 16. It
  // stops at 67 because the help text follows in another colour.
  std::string row14;
  for (int col = 1; col <= 67; ++col) {
    if (col == 1) row14 += "╟";
    else if (col == 12 || col == 27 || col == 37 || col == 56) row14 += "┬";
    else if (col == 67) row14 += "«";
    else if (isDivider(col)) row14 += "┴";
    else row14 += "─";
  }
  putText(p, 14, 1, row14, fg, 0);
  putText(p, 14, 68, "ALT∙H", fc.help, 0);
  putText(p, 14, 73, "┴", fg, 0);
  putText(p, 14, 74, "HELP", fc.help, 0);
  putText(p, 14, 78, "»─╢", fg, 0);

  putText(p, 15, 1, "║", fg, 0);
  putText(p, 15, 2,
          " QSO        DXCC/WAE                 DOK/CTY/DEP                              ",
          fc.head, 0);
  putText(p, 15, 80, "║", fg, 0);

  putText(p, 16, 1, "╟───«(", fg, 0);
  putText(p, 16, 7, "∙", 14, 0);
  putText(p, 16, 8, ")»──┴──────────────┴─«", fg, 0);
  putText(p, 16, 30, "MULT", fc.mult, 0);
  putText(p, 16, 34, "1", 14, 0);
  putText(p, 16, 35, "»─┴──────«(", fg, 0);
  putText(p, 16, 46, "+", 15, 0);
  putText(p, 16, 47, ")»───────┴─«", fg, 0);
  putText(p, 16, 59, "MULT", fc.mult, 0);
  putText(p, 16, 63, "2", 11, 0);
  putText(p, 16, 64, "»┴──", fg, 0);
  putText(p, 16, 68, "«", 11, 0);
  putText(p, 16, 69, "(", 14, 0);
  putText(p, 16, 70, "POINTS", fc.points, 0);
  putText(p, 16, 76, ")", 14, 0);
  putText(p, 16, 77, "»", 11, 0);
  putText(p, 16, 78, "──╢", fg, 0);

  int frameBg = frameBackground(p);
  putText(p, 17, 1, "║", fg, 0);
  putText(p, 17, 2,
          " CALL         DXCCWAE    DATE      UTC    QRG   MDE  RSTS  RSTR  COUNTY  ADD  ",
          15, frameBg);
  putText(p, 17, 80, "║", fg, 0);

  putText(p, entryRow, 1, "╙", fg, 0);
  // Written cell by cell because the background changes: a divider here is a blank on the frame
  // colour.
  for (int col = 2; col <= 79; ++col) putBytes(p, entryRow, col, " ", fg, isDivider(col) ? frameBg : 0);
  putText(p, entryRow, 80, "╜", fg, 0);

  // The title between the rules is 39 cells wide, so 20 + 39 + 21 fills the row; a changed title
  // needs other rule lengths.
  std::string rule20, rule21;
  for (int i = 0; i < 20; ++i) rule20 += "─";
  for (int i = 0; i < 21; ++i) rule21 += "─";
  putText(p, 19, 1, rule20 + "«( IARU-REGION-I CONTEST 160 MTRS CW )»" + rule21, 15, frameBg);
  for (int row = 20; row <= 23; ++row) putBytes(p, row, 1, std::string(80, ' '), fg, 11);

  for (const MenuItem& m : menu) {
    putText(p, m.row, m.col, " «(", 0, 11);
    // The opening " «(" takes three cells and the ")» " behind the key three more. F5 at column 22
    // has its key at 25 and its label at 30.
    int keyCol = m.col + 3;
    putBytes(p, m.row, keyCol, std::string(m.key), 15, 11); // raw: the arrows are CP437 24, 25
    putText(p, m.row, keyCol + static_cast<int>(m.key.size()), ")» ", 0, 11);
    putText(p, m.row, keyCol + static_cast<int>(m.key.size()) + 3, m.label, 0, 11);
  }
  // These two fill gaps in the labels just drawn, so they must come after the menu.
  showToneMark(p);
  showUtcOffset(p);
}

int frameBackground(const Program& p) { return asBackground(p.colours.frameColour); }

// For a frame colour of 20 this gives 20, blinking, where frameBackground gives 0.
int frameForeground(const Program& p) { return asForeground(p.colours.frameColour); }

void eraseModeTag(Program& p, int width) {
  putBytes(p, modeTagRow, modeTagColumn, std::string(width, ' '), 0, frameBackground(p));
}

// Column 78 is the blank between the brackets of "TONE( )", whose label starts at 73.
void showToneMark(Program& p) { putText(p, 20, 78, p.toneOn ? "√" : " ", 4, 11); }

// Offsets up to two digits take three cells, such as "+ 5" or "-10", so a new one covers the old
// without blanking. The result is UTF-8 because of the "±".
std::string utcOffsetText(int offset) {
  if (offset == 0) return "± 0";
  int a = offset < 0 ? -offset : offset;
  std::string sign = offset < 0 ? "-" : "+";
  return a <= 9 ? sign + " " + std::to_string(a) : sign + std::to_string(a);
}

// The label "OFFSET UTC: " covers columns 30 to 41, and the value follows at 42.
void showUtcOffset(Program& p) { putText(p, 22, 42, utcOffsetText(p.utcOffset), 4, 11); }

// Only the fields are written; the dividers between them must already stand on the row.
void showQsoFields(Program& p, int row, const QsoRecord& r, int colour, int dxccColour, int countyColour) {
  const QsoColumns& c = qsoColumn;
  putBytes(p, row, c.call, r.call.view(), colour, 0);
  if (dxccColour != fieldNotShown) putBytes(p, row, c.dxcc, r.dxcc.view(), dxccColour, 0);
  putBytes(p, row, c.date, r.date.view(), colour, 0);
  putBytes(p, row, c.utc, r.utc.view(), colour, 0);
  putBytes(p, row, c.qrg, r.qrg.view(), colour, 0);
  putBytes(p, row, c.mode, r.mode.view(), colour, 0);
  putBytes(p, row, c.rstSent, r.rstSent.view(), colour, 0);
  putBytes(p, row, c.rstRcvd, r.rstRcvd.view(), colour, 0);
  if (countyColour != fieldNotShown) putBytes(p, row, c.county, r.county.view(), countyColour, 0);
  putBytes(p, row, c.suffix, r.suffix.view(), colour, 0);
}

void showQsoRow(Program& p, int row, const QsoRecord& r, int colour) {
  // A field whose mark is neither of its two values is left as the row was.
  int dm = markValue(r.dxccMark), cm = markValue(r.countyMark);
  // An entity marked 2 and a county marked 1 get 14 and 11, the colours of their counts in the
  // totals panel.
  showQsoFields(p, row, r, colour, dm == 2 ? 14 : dm == 0 ? colour : fieldNotShown,
                cm == 1 ? 11 : cm == 0 ? colour : fieldNotShown);
}

// Rows above the oldest QSO are not touched, so with fewer than ten the caller must have blanked
// the window.
void showRecentQsos(Program& p) {
  RecordFile log(p.platform, logFile, qsoRecordLength);
  const long n = log.wholeCount();
  const int colour = logColourOf(p.colours);
  // The window's records in one read: the last of them on the bottom row.
  long from = std::max(1L, n - (windowBottomRow - windowTopRow));
  // A read may deliver fewer records than asked for, and the loop goes on behind them. With 25
  // QSOs it starts at record 16 on row 4; with 3, record 1 stands on row 11. An empty log never
  // enters it.
  for (long got = 0; from <= n; from += got) {
    const uint8_t* run = log.readRecords(from, n - from + 1, got);
    // Without this a read that yields nothing would repeat for ever, as `from` would not move.
    if (got == 0) break;
    for (long k = 0; k < got; ++k)
      showQsoRow(p, windowBottomRow - static_cast<int>(n - (from + k)), decodeQso(run + k * qsoRecordLength), colour);
  }
  log.close();
}

void blankWindowRow(Program& p, int row) {
  putText(p, row, 1, frameRow("║", "│", " ", "║"), frameForeground(p), 0);
}

void blankWindow(Program& p) {
  for (int row = windowTopRow; row <= windowBottomRow; ++row) blankWindowRow(p, row);
}

void blankEntryLine(Program& p) {
  std::string line;
  // The divider is a full block in the foreground colour here, so the line goes out in one write
  // with one pair of colours.
  for (int col = 2; col <= 79; ++col) line += isDivider(col) ? '\xDB' : ' ';
  putBytes(p, entryRow, 2, line, frameForeground(p), 0);
  writeText(console(p), "", true);
}

// Nothing is drawn; showTotals paints whatever p.result holds at the time.
void loadTotals(Program& p) { p.result = loadResult(p.platform); }

void showTotals(Program& p) {
  const ResultRecord& r = p.result;
  struct Count {
    long value;
    int col, colour; // where the number starts: a blank for its sign, then the digits
  };
  // The order must match totalsPlaces, as both are read with the same index.
  const Count counts[6] = {{r.qsoCount, 6, 15},    {r.dxccCount, 22, 14},   {r.dxccMulti, 30, 14},
                           {r.countyCount, 50, 11}, {r.countyMulti, 59, 11}, {r.points, 69, 15}};
  Console& c = console(p);
  for (size_t i = 0; i < 6; ++i) {
    const TotalsPlace& pl = totalsPlaces[i];
    // Blanking comes first, so that going from 100 to 99 leaves no digit behind. Some places start
    // one column after the number, as 31 against 30, because the number's own sign blank covers
    // that cell.
    putBytes(p, totalsRow, pl.col, std::string(static_cast<size_t>(pl.width), ' '), counts[i].colour, 0);
    locate(c, totalsRow, counts[i].col);
    setColour(c, counts[i].colour, 0);
    writeNumber(c, counts[i].value, true);
  }
}

} // namespace kavrin
