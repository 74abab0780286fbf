// The devices a path can name with its first four letters and a colon:
// KYBD, SCRN, CONS, COM1, COM2, LPT1 to LPT3 and PIPE. Each device is a kind
// with its own fixed table of operations.
#pragma once

#include <string>
#include <vector>

#include "services/console/console.h"
#include "services/files/file_layer.h"
#include "services/files/open_file.h"
#include "services/files/serial_options.h"
#include "services/system/system.h"

namespace incjoin {

/// Which system paths the device names stand for.
struct DeviceTable {
  /// COM1 and COM2.
  std::string serial[2];
  /// LPT1 to LPT3: the paths tried in order for each.
  std::vector<std::string> printers[3];
};

/// The device table of the installed tool.
DeviceTable DefaultDeviceTable();

/// The width of the screen and printer devices.
inline constexpr int kDeviceWidth = 80;

/// The keyboard: standard input, read only; its end-of-file test and its length raise 5.
class KeyboardKind : public FileKind {
 public:
  explicit KeyboardKind(System& system) : FileKind(5), system_(system) {}
  size_t Fill(OpenFile& file) override;

 private:
  System& system_;
};

/// The screen: each line is an item of the console printer, fitted to 80 columns.
class ScreenKind : public FileKind {
 public:
  explicit ScreenKind(Console& console) : FileKind(5), console_(console) {}
  void WriteLine(OpenFile& file, std::string_view line) override;

 private:
  Console& console_;
};

/// The console as a byte stream: every byte straight to standard output, untranslated.
class ConsoleStreamKind : public FileKind {
 public:
  explicit ConsoleStreamKind(System& system) : FileKind(54), system_(system) {}
  void WriteLine(OpenFile& file, std::string_view line) override;

 private:
  System& system_;
};

/// A serial port: raw transfer with the settings of the option text.
class SerialKind : public FileKind {
 public:
  explicit SerialKind(System& system) : FileKind(5), system_(system) {}
  bool AtEnd(OpenFile& file) override;
  int64_t Length(OpenFile& file) override;
  size_t Fill(OpenFile& file) override;
  void WriteLine(OpenFile& file, std::string_view line) override;
  void Close(OpenFile& file) override;

 private:
  System& system_;
  std::string pending_;
};

/// A printer: lines with CR LF, a line end first when a line does not fit the 80 columns.
class PrinterKind : public FileKind {
 public:
  explicit PrinterKind(System& system) : FileKind(5), system_(system) {}
  void WriteLine(OpenFile& file, std::string_view line) override;
  void Close(OpenFile& file) override;

 private:
  System& system_;
  std::string pending_;
};

/// The pipe: never available.
class PipeKind : public FileKind {
 public:
  PipeKind() : FileKind(68) {}
};

/// Opens the device paths for the file layer.
class Devices : public DeviceOpener {
 public:
  /// Devices reached through `system` and `console`, at the system paths of `table`.
  Devices(System& system, Console& console, const DeviceTable& table);

  void Open(const DevicePath& path, Mode mode, OpenFile* file,
            const std::array<std::unique_ptr<OpenFile>, kMaxFileNumber + 1>& table) override;

 private:
  void OpenSerial(const std::string& port, const std::string& options, OpenFile* file);
  void OpenPrinter(const std::vector<std::string>& paths, const std::string& options,
                   OpenFile* file);

  System& system_;
  DeviceTable table_;
  KeyboardKind keyboard_;
  ScreenKind screen_;
  ConsoleStreamKind console_stream_;
  SerialKind serial_;
  PrinterKind printer_;
  PipeKind pipe_;
};

}  // namespace incjoin
