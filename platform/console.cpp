// console.cpp -- the 25x80 screen as a grid of cells; writing, scrolling and clearing.
#include "platform/platform.h"

namespace kavrin {

namespace {

void scrollUp(Console& c) {
  for (int r = 1; r < screenRows; ++r)
    for (int col = 1; col <= screenCols; ++col) cellAt(c, r, col) = cellAt(c, r + 1, col);
  for (int col = 1; col <= screenCols; ++col)
    cellAt(c, screenRows, col) = Cell{' ', static_cast<uint8_t>(c.fg), static_cast<uint8_t>(c.bg)};
}

void newLine(Console& c) {
  c.col = 1;
  if (c.row == screenRows)
    scrollUp(c);
  else
    ++c.row;
}

} // namespace

Cell& cellAt(Console& c, int row, int col) { return c.cells[(row - 1) * screenCols + (col - 1)]; }
const Cell& cellAt(const Console& c, int row, int col) {
  return c.cells[(row - 1) * screenCols + (col - 1)];
}

void setScreenMode(Console& c) {
  c.row = 1;
  c.col = 1;
}

void locate(Console& c, int row, int col) {
  if (row < 1 || row > screenRows || col < 1 || col > screenCols)
    throw PlatformError("cursor position outside the screen");
  c.row = row;
  c.col = col;
}

void setColour(Console& c, int fg, int bg) {
  setForeground(c, fg);
  setBackground(c, bg);
}
void setForeground(Console& c, int fg) {
  if (fg < 0 || fg > 31) throw PlatformError("foreground colour outside 0-31");
  c.fg = fg;
}
void setBackground(Console& c, int bg) {
  if (bg < 0 || bg > 15) throw PlatformError("background colour outside 0-15");
  c.bg = bg;
}

// A character written in column 80 leaves the cursor behind the row; only the next
// character or a line end moves it to the next row, so a text that ends in column 80
// followed by a line end advances one row.
void writeText(Console& c, std::string_view text, bool lineEnd) {
  for (char ch : text) {
    if (c.col > screenCols) newLine(c);
    cellAt(c, c.row, c.col) =
        Cell{static_cast<uint8_t>(ch), static_cast<uint8_t>(c.fg), static_cast<uint8_t>(c.bg)};
    ++c.col;
  }
  if (lineEnd) newLine(c);
}

std::string numberText(long value) {
  std::string s = value < 0 ? "-" : " ";
  s += std::to_string(value < 0 ? -value : value);
  s += ' ';
  return s;
}

void writeNumber(Console& c, long value, bool lineEnd) { writeText(c, numberText(value), lineEnd); }

void clearScreen(Console& c) {
  for (auto& cell : c.cells)
    cell = Cell{' ', static_cast<uint8_t>(c.fg), static_cast<uint8_t>(c.bg)};
  c.row = 1;
  c.col = 1;
}

std::string screenRow(const Console& c, int row) {
  std::string bytes;
  for (int col = 1; col <= screenCols; ++col) bytes += static_cast<char>(cellAt(c, row, col).ch);
  return cp437ToUtf8(bytes);
}

std::string screenDump(const Console& c) {
  std::string out;
  for (int r = 1; r <= screenRows; ++r) out += screenRow(c, r) + "\n";
  return out;
}

} // namespace kavrin
