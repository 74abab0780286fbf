// The console printer: prints text and integer items on the console, keeping
// the console column and moving an item that does not fit to a new line.
//
// On redirected output (a file, a pipe, the null device) the bytes of each
// print call go to standard output in one write before the call returns, with
// CR and LF written as CR LF, so nothing is held back across calls. On a
// terminal the printer drives the screen as a stream: its own wrap at the
// console width, CR LF line ends, tabs as spaces, cursor moves for the
// cursor-control bytes, and the PC's glyphs for the other bytes.
#pragma once

#include <string>
#include <string_view>

#include "services/system/system.h"

namespace incjoin {

/// What follows an item: nothing, or a line end.
enum class ItemEnd { kStay, kLineEnd };

/// Where console text goes, fixed at the start of the run.
struct ConsoleSettings {
  /// Standard output is a terminal (the interactive screen); else redirected output.
  bool screen = false;
  /// The number of columns of a console line.
  int width = 80;
  /// Glyphs go to the terminal in UTF-8; else as safe single bytes.
  bool utf8 = false;
};

/// The width when none can be learnt, and always for redirected output.
inline constexpr int kDefaultConsoleWidth = 80;

/// Learns the console settings at the start of the run.
ConsoleSettings DetectConsole(System& system, bool output_is_terminal);

/// Whether the locale variables (LC_ALL, LC_CTYPE, LANG, first one set) ask for UTF-8.
bool LocaleIsUtf8(System& system);

/// The printed form of an integer: a sign character (space or "-"), the digits, one space.
std::string IntegerText(int value);

/// The console printer.
class Console {
 public:
  /// A printer that writes to standard output through `system`.
  Console(System& system, const ConsoleSettings& settings);

  /// Prints a text item.
  void PrintText(std::string_view text, ItemEnd end);
  /// Prints an integer item.
  void PrintInteger(int value, ItemEnd end);
  /// Prints a text item, a line end first when the column is not the first and the item does
  /// not fit in what is left of a line of `fit_width` columns.
  void PrintTextWithin(std::string_view text, int fit_width, ItemEnd end);

  /// Writes bytes to standard output as they are, outside the console's columns and character
  /// set: a listing for another program to read. Raises error 57 when they cannot all be
  /// written (a reader gone, a full disk), 61 for a full disk, or an interruption.
  void WriteRaw(std::string_view bytes);

  /// The console column: where the next character goes.
  int column() const { return column_; }
  /// The settings the printer was made with.
  const ConsoleSettings& settings() const { return settings_; }

 private:
  /// Ends the line first when the column is not the first and an item of `length` bytes does
  /// not fit in what is left of a line of `fit_width` columns.
  void Fit(size_t length, int fit_width);
  /// Writes the characters of an item.
  void Characters(std::string_view text);
  /// Ends the line.
  void LineEnd();
  /// Adds one byte to the pending redirected output.
  void RedirectedByte(unsigned char byte);
  /// One byte on the screen, taken by itself.
  void ScreenByte(unsigned char byte);
  /// Shows the glyph of a byte at the cursor, wrapping first when the line is full.
  void ScreenGlyph(unsigned char byte);
  /// Adds the terminal form of a byte's glyph to the pending screen text.
  void AddGlyph(unsigned char byte);
  /// Hands the pending text to the system in one write.
  void Flush();

  /// The system standard output is reached through.
  System& system_;
  /// Destination, width and glyph encoding.
  ConsoleSettings settings_;
  /// The console column.
  int column_ = 0;
  /// Text not yet handed to the system (sent at the end of each item).
  std::string pending_;
};

}  // namespace incjoin
