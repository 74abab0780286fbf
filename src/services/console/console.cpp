/*
 * Turns printed items into output bytes while keeping count of the column. A print call first
 * decides whether the item needs a new line, then translates it byte by byte into pending_, adds
 * the line end if asked, and flushes. The translation has two forms, one for redirected output and
 * one for a terminal, and both must move column_ in step with what they add, because the next
 * item's placement rests on it. WriteRaw goes around all this and leaves the column alone.
 */
#include "services/console/console.h"

#include "services/errors/fatal_error.h"
#include "services/text/ascii.h"
#include "services/text/cp437.h"

namespace incjoin {

namespace {

constexpr unsigned char kBell = 0x07;
constexpr unsigned char kTab = 0x09;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kHome = 0x0B;
constexpr unsigned char kClear = 0x0C;
constexpr unsigned char kReturn = 0x0D;
constexpr unsigned char kRight = 0x1C;
constexpr unsigned char kLeft = 0x1D;
constexpr unsigned char kUp = 0x1E;
constexpr unsigned char kDown = 0x1F;
constexpr unsigned char kNul = 0x00;
constexpr unsigned char kBlank = 0xFF;

bool ContainsUtf8(const std::string& value) {
  std::string text = value;
  for (char& c : text) c = AsciiLower(c);
  return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
}

}  // namespace

bool LocaleIsUtf8(System& system) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::string value;
    // An empty variable counts as unset. The first one with a value decides even when its answer
    // is no: LC_ALL=C wins over LANG=en_US.UTF-8.
    if (system.Environment(name, &value) && !value.empty()) return ContainsUtf8(value);
  }
  return false;
}

ConsoleSettings DetectConsole(System& system, bool output_is_terminal) {
  ConsoleSettings settings;
  settings.screen = output_is_terminal;
  if (output_is_terminal) {
    int columns = system.TerminalWidth(kStandardOutput);
    if (columns > 0) settings.width = columns;
    // A console that takes UTF-8 whatever the locale (Windows'), or else the locale decides.
    settings.utf8 = system.ConsoleTakesUtf8() || LocaleIsUtf8(system);
  }
  return settings;
}

std::string IntegerText(int value) {
  std::string text = value < 0 ? "-" : " ";
  long magnitude = value < 0 ? -static_cast<long>(value) : value;
  text += std::to_string(magnitude);
  text += ' ';
  return text;
}

Console::Console(System& system, const ConsoleSettings& settings)
    : system_(system), settings_(settings) {
  // The cursor moves set the column to width - 1, which needs a width of at least one.
  if (settings_.width < 1) settings_.width = kDefaultConsoleWidth;
}

void Console::PrintText(std::string_view text, ItemEnd end) {
  PrintTextWithin(text, settings_.width, end);
}

void Console::PrintInteger(int value, ItemEnd end) {
  std::string text = IntegerText(value);
  PrintTextWithin(text, settings_.width, end);
}

void Console::PrintTextWithin(std::string_view text, int fit_width, ItemEnd end) {
  // Fit must run before any character is added, as it judges by the column where the item would
  // start.
  Fit(text.size(), fit_width);
  Characters(text);
  if (end == ItemEnd::kLineEnd) LineEnd();
  Flush();
}

void Console::Fit(size_t length, int fit_width) {
  // At column 0 an item stays put however long it is, or an overlong one would leave an empty line
  // above it. The test for column_ > fit_width comes first because the difference would be
  // negative and turn into a huge size_t.
  if (column_ != 0 && (column_ > fit_width || static_cast<size_t>(fit_width - column_) < length)) {
    LineEnd();
  }
}

void Console::Characters(std::string_view text) {
  if (!settings_.screen) {
    for (char byte : text) RedirectedByte(static_cast<unsigned char>(byte));
    return;
  }
  // A text with no control byte that fits on the rest of the line goes in one step.
  bool plain = column_ + text.size() <= static_cast<size_t>(settings_.width);
  for (size_t i = 0; plain && i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x20) plain = false;
  }
  // Byte 0xFF passes as plain here and takes up a column; in the byte-by-byte path below it shows
  // nothing.
  if (plain) {
    for (char byte : text) AddGlyph(static_cast<unsigned char>(byte));
    column_ += static_cast<int>(text.size());
    return;
  }
  for (char byte : text) ScreenByte(static_cast<unsigned char>(byte));
}

void Console::LineEnd() {
  pending_ += "\r\n";
  column_ = 0;
}

void Console::RedirectedByte(unsigned char byte) {
  switch (byte) {
    case kNul:
      return;
    case kLineFeed:
    case kReturn:
      LineEnd();
      return;
    case kTab:
      pending_ += static_cast<char>(byte);
      // The next multiple of eight, kept to eight bits: from 247 it is 248, from 248 it would be
      // 256 and becomes 0.
      column_ = ((column_ / 8 + 1) * 8) & 0xFF;
      return;
    case kHome:
    case kClear:
      pending_ += static_cast<char>(byte);
      column_ = 0;
      return;
    default:
      pending_ += static_cast<char>(byte);
      column_ = (column_ + 1) & 0xFF;
      return;
  }
}

void Console::ScreenByte(unsigned char byte) {
  const int width = settings_.width;
  switch (byte) {
    case kBell:
      pending_ += '\a';
      return;
    case kTab:
      // The loop runs at least once, so a tab at column 8 gives eight spaces and ends at 16. On a
      // full line the first space wraps.
      do {
        ScreenGlyph(' ');
      } while (column_ % 8 != 0);
      return;
    case kLineFeed:
    case kReturn:
      LineEnd();
      return;
    case kHome:
      pending_ += "\x1b[H";
      column_ = 0;
      return;
    case kClear:
      pending_ += "\x1b[H\x1b[2J";
      column_ = 0;
      return;
    case kRight:
      // After a full line the column equals the width, one past the last cell, so it is pulled
      // back before the move is worked out.
      if (column_ >= width) column_ = width - 1;
      if (column_ + 1 < width) {
        pending_ += "\x1b[C";
        ++column_;
      } else {
        pending_ += "\r\x1b[B";
        column_ = 0;
      }
      return;
    case kLeft:
      if (column_ >= width) column_ = width - 1;
      if (column_ > 0) {
        pending_ += "\x1b[D";
        --column_;
      } else {
        // The terminal counts columns from 1: at width 40 the cursor goes to its column 40, which
        // is 39 here.
        pending_ += "\x1b[A\x1b[" + std::to_string(width) + "G";
        column_ = width - 1;
      }
      return;
    case kUp:
      pending_ += "\x1b[A";
      return;
    case kDown:
      pending_ += "\x1b[B";
      return;
    case kBlank:
      // Taken byte by byte, this byte shows nothing and leaves the cursor.
      return;
    default:
      ScreenGlyph(byte);
      return;
  }
}

void Console::ScreenGlyph(unsigned char byte) {
  // Wrapping waits for the next glyph. Done right after the last cell, it would add an empty line
  // when a line end follows.
  if (column_ >= settings_.width) LineEnd();
  AddGlyph(byte);
  ++column_;
}

void Console::AddGlyph(unsigned char byte) {
  if (byte >= 0x20 && byte < 0x7F) {
    pending_ += static_cast<char>(byte);
  } else if (settings_.utf8) {
    char encoded[3];
    pending_.append(encoded, static_cast<size_t>(Cp437Utf8(byte, encoded)));
  } else if (byte == kNul) {
    pending_ += ' ';
  } else if (byte < 0xA0) {
    // Control bytes (C0, DEL and C1) never reach the terminal: they could drive it.
    pending_ += '?';
  } else {
    pending_ += static_cast<char>(byte);
  }
}

void Console::WriteRaw(std::string_view bytes) {
  // Text still pending goes out first, so the output keeps the order of the calls.
  Flush();
  size_t done = 0;
  while (done < bytes.size()) {
    size_t stored = 0;
    const SystemReason result =
        system_.Write(kStandardOutput, bytes.data() + done, bytes.size() - done, &stored);
    if (result == SystemReason::kInterrupted) throw Interruption();
    if (result == SystemReason::kNoSpace) RaiseError(error::kDiskFull);
    // A write that reports success but stores nothing is an error too; otherwise the loop would
    // never end.
    if (result != SystemReason::kNone || stored == 0) RaiseError(error::kDeviceIoError);
    done += stored;
  }
}

void Console::Flush() {
  WriteAll(system_, 1, pending_);
  pending_.clear();
}

}  // namespace incjoin
