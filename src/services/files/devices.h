// The devices a path can name with its first four letters and a colon:
// KYBD, SCRN, CONS, COM1, COM2, LPT1 to LPT3 and PIPE. Each device but PIPE,
// which is never available, is a kind with its own fixed table of operations.
#pragma once

#include <string>
#include <vector>

#include "services/console/console.h"
#include "services/errors/fatal_error.h"
#include "services/files/file_layer.h"
#include "services/files/open_file.h"
#include "services/files/serial_options.h"
#include "services/system/system.h"

namespace incjoin {

/// Which system paths the device names stand for; the installed tool's are the system's own
/// (System::DefaultDevices).
using DeviceTable = DevicePaths;

/// The width of the screen and printer devices.
inline constexpr int kDeviceWidth = 80;

/// The keyboard: standard input, read only; its end-of-file test and its length raise 5.
class KeyboardKind : public FileKind {
 public:
  /// The keyboard reached through `system`.
  explicit KeyboardKind(System& system) : FileKind(error::kIllegalFunctionCall), system_(system) {}
  /// Reads one key's byte.
  size_t Fill(OpenFile& file, size_t at) override;

 private:
  /// The system standard input is read through.
  System& system_;
};

/// The screen: each line is an item of the console printer, fitted to 80 columns.
class ScreenKind : public FileKind {
 public:
  /// The screen of `console`.
  explicit ScreenKind(Console& console)
      : FileKind(error::kIllegalFunctionCall), console_(console) {}
  /// Prints the line as one item, then its CR as the printer's line end.
  void WriteLine(OpenFile& file, std::string_view line) override;

 private:
  /// The printer the lines go through.
  Console& console_;
};

/// The console as a byte stream: every byte straight to standard output, untranslated.
class ConsoleStreamKind : public FileKind {
 public:
  /// Standard output reached through `system`.
  explicit ConsoleStreamKind(System& system) : FileKind(error::kBadFileMode), system_(system) {}
  /// Writes the line and CR LF, a write per byte.
  void WriteLine(OpenFile& file, std::string_view line) override;

 private:
  /// The system standard output is reached through.
  System& system_;
};

/// A serial port: raw transfer with the settings of the option text.
class SerialKind : public FileKind {
 public:
  /// Ports reached through `system`.
  explicit SerialKind(System& system) : FileKind(error::kIllegalFunctionCall), system_(system) {}
  /// The block test, waiting for the next byte; 54 when open for output.
  bool AtEnd(OpenFile& file) override;
  /// The bytes received and not yet read.
  int64_t FileLength(OpenFile& file) override;
  /// Waits for the next byte.
  size_t Fill(OpenFile& file, size_t at) override;
  /// Sends the line and its line end (CR, or CR LF with the LF option).
  void WriteLine(OpenFile& file, std::string_view line) override;
  /// Puts the port's settings back and closes it.
  void Close(OpenFile& file) override;

 private:
  /// The system the ports are reached through.
  System& system_;
  /// The line being sent, its room reused.
  std::string pending_;
};

/// A printer: lines with CR LF, a line end first when a line does not fit the 80 columns.
class PrinterKind : public FileKind {
 public:
  /// Printers reached through `system`.
  explicit PrinterKind(System& system) : FileKind(error::kIllegalFunctionCall), system_(system) {}
  /// Sends the line and CR LF, a line end first when the output column is not the first and
  /// the line does not fit in the columns left of the printer's width.
  void WriteLine(OpenFile& file, std::string_view line) override;
  /// Closes the printer.
  void Close(OpenFile& file) override;

 private:
  /// The system the printers are reached through.
  System& system_;
  /// The line being sent, its room reused.
  std::string pending_;
};

/// Opens the device paths for the file layer.
class Devices : public DeviceOpener {
 public:
  /// Devices reached through `system` and `console`, at the system paths of `table`.
  Devices(System& system, Console& console, const DeviceTable& table);

  /// Opens a device in `mode`: KYBD for input only; SCRN, CONS and LPT1 to LPT3 for output
  /// only (54 in another mode); COM1 and COM2 in any mode but binary (54), one open at a time
  /// each (55), with a well-formed option text (64); PIPE and a port or printer the device
  /// table lacks are unavailable (68).
  void Open(const DevicePath& path, Mode mode, OpenFile* file,
            const std::array<std::unique_ptr<OpenFile>, kMaxFileNumber + 1>& table) override;

 private:
  /// Opens a serial port at the system path `port` with the settings of `options`.
  void OpenSerial(const std::string& port, const std::string& options, OpenFile* file);
  /// Opens the first of `paths` that exists as a printer.
  void OpenPrinter(const std::vector<std::string>& paths, const std::string& options,
                   OpenFile* file);

  /// The system the devices are reached through.
  System& system_;
  /// The system paths of the device names.
  DeviceTable table_;
  /// The kind of KYBD.
  KeyboardKind keyboard_;
  /// The kind of SCRN.
  ScreenKind screen_;
  /// The kind of CONS.
  ConsoleStreamKind console_stream_;
  /// The kind of COM1 and COM2.
  SerialKind serial_;
  /// The kind of LPT1 to LPT3.
  PrinterKind printer_;
};

}  // namespace incjoin
