/*
 * Turns the text after a serial port's colon into line settings and flags. The text is cut at its
 * commas into trimmed, upper-cased fields; the first four are read by position, later ones by name
 * in any order. An empty field among the first four keeps its default, and one malformed field
 * refuses the whole text.
 */
#include "services/files/serial_options.h"

#include <string>
#include <vector>

#include "services/text/ascii.h"

namespace incjoin {

namespace {

// A number of one to six digits.
bool Number(std::string_view text, long* value) {
  // Six digits at most keep the sum within a long, so the loop needs no overflow check.
  if (text.empty() || text.size() > 6) return false;
  *value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + (c - '0');
  }
  return true;
}

// Whether a serial line can be set to the speed.
bool IsSerialSpeed(long bits_per_second) {
  for (int speed : kSerialSpeeds) {
    if (speed == bits_per_second) return true;
  }
  return false;
}

// One of the options after the four line settings.
bool Option(const std::string& option, SerialSettings* settings, bool* mode_given) {
  if (option == "LF") {
    settings->line_feed = true;
    return true;
  }
  if (option == "BIN" || option == "ASC") {
    // BIN and ASC share one flag, so a second of either is refused, even a repeat.
    if (*mode_given) return false;
    *mode_given = true;
    settings->binary = option == "BIN";
    return true;
  }
  if (option == "RS") return true;
  if (option == "PE") {
    settings->line.parity_check = true;
    return true;
  }
  for (const char* prefix : {"CS", "DS", "CD", "OP", "RB", "TB"}) {
    if (option.compare(0, 2, prefix) != 0) continue;
    std::string_view rest = std::string_view(option).substr(2);
    // A bare prefix counts as 1: "CS" turns clear_to_send on, "CS0" turns it off. The number after
    // DS, OP, RB or TB is checked but not kept.
    long value = 1;
    if (!rest.empty() && (!Number(rest, &value) || value > 65535)) return false;
    if (option[0] == 'C' && option[1] == 'S') settings->line.clear_to_send = value != 0;
    if (option[0] == 'C' && option[1] == 'D') settings->line.carrier_detect = value != 0;
    return true;
  }
  return false;
}

}  // namespace

std::string OptionField(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string field(text);
  for (char& c : field) c = AsciiUpper(c);
  return field;
}

// The settings are reset first and filled field by field, so after false they may hold the fields
// read before the bad one.
bool ParseSerialOptions(std::string_view text, SerialSettings* settings) {
  *settings = SerialSettings();
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    // At the last field comma is npos, and substr cuts the oversized count at the end of the text.
    fields.push_back(OptionField(text.substr(start, comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (fields.size() == 1 && fields[0].empty()) return true;

  long value = 0;
  if (!fields[0].empty()) {
    if (!Number(fields[0], &value) || !IsSerialSpeed(value)) return false;
    settings->line.speed = static_cast<int>(value);
  }
  if (fields.size() > 1 && !fields[1].empty()) {
    // The length is checked first, so "NE" is refused rather than read as "N".
    if (fields[1].size() != 1 ||
        std::string_view("NEOSM").find(fields[1][0]) == std::string::npos) {
      return false;
    }
    settings->line.parity = fields[1][0];
  }
  if (fields.size() > 2 && !fields[2].empty()) {
    if (!Number(fields[2], &value) || value < 5 || value > 8) return false;
    settings->line.data_bits = static_cast<int>(value);
  }
  if (fields.size() > 3 && !fields[3].empty()) {
    if (fields[3] == "1") {
      settings->line.stop_bits = 1;
    } else if (fields[3] == "2" || fields[3] == "1.5") {
      settings->line.stop_bits = 2;
    } else {
      return false;
    }
  }
  bool mode_given = false;
  for (size_t i = 4; i < fields.size(); ++i) {
    if (!Option(fields[i], settings, &mode_given)) return false;
  }
  return true;
}

}  // namespace incjoin
