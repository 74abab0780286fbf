// What the tool prints and writes, built for the end-to-end tests to compare with.
#pragma once

#include <string>
#include <vector>

namespace incjoin {

#ifdef _WIN32
/// The end of each line the tool prints for people and programs (--help, --version, --list):
/// CR LF on Windows, as the progress lines end everywhere.
inline constexpr char kTextLineEnd[] = "\r\n";
/// The separator the tool puts between the names of the paths it prints.
inline constexpr char kSeparator[] = "\\";
#else
inline constexpr char kTextLineEnd[] = "\n";
inline constexpr char kSeparator[] = "/";
#endif

/// Lines joined with CR LF after each.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

/// The header block of an output path.
inline std::string Header(const std::string& output_path) {
  return "'\r\n' " + output_path +
         "\r\n' This BI File was automatically composed by:\r\n'   incJoin.exe,  by "
         "Quorvath\r\n'\r\n\r\n";
}

/// The progress line of an include file.
inline std::string Progress(const std::string& path, int index, int last) {
  return "Busy merging " + path + "... this is file " + std::to_string(index) + " from " +
         std::to_string(last) + " \r\n";
}

/// The report line of a fatal error, up to its address.
inline std::string ReportStart(const std::string& text) {
  return "\r\n" + text + " in module INCJOIN  at address 1F3C:";
}

}  // namespace incjoin
