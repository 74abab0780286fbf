/*
 * Connects device names to the file layer: opening one checks the mode, finds the system path
 * where the device has one, and points the open file at a kind object that carries out its later
 * reads, writes and closing. The kinds are members of the opener and are shared by the files open
 * on them, so what belongs to one file (handle, line end, width, column) stays in that file.
 * Failures reported by the system are turned into the numbered errors through RaiseError, with
 * separate mappings for opening a device, for serial and keyboard transfers, and for printer
 * writes.
 */
#include "services/files/devices.h"

#include "services/errors/fatal_error.h"
#include "services/files/error_numbers.h"

namespace incjoin {

namespace {

// The error for a device path the system could not open: a device the system does not
// have is unavailable, a device held by another process is a sharing conflict, and any
// other refusal is a failure of the device.
[[noreturn]] void RaiseDeviceOpenError(SystemReason reason) {
  // RaiseError does not return, so no case falls into the next one.
  switch (reason) {
    case SystemReason::kMissingFile:
    case SystemReason::kMissingDirectory:
    case SystemReason::kNoDevice:
      RaiseError(error::kDeviceUnavailable);
    case SystemReason::kSharingConflict:
      RaiseError(error::kPermissionDenied);
    default:
      // DeviceError gives 0 for a reason that has no device error of its own, and the general I/O
      // error is raised then.
      if (int device = DeviceError(reason)) RaiseError(device);
      RaiseError(error::kDeviceIoError);
  }
}

// Whether the system has no device at a printer path, so that the next path is tried.
bool NoPrinterThere(SystemReason reason) {
  // These are the reasons RaiseDeviceOpenError reports as an unavailable device, so a printer
  // whose paths all fail this way ends in the same error.
  return reason == SystemReason::kMissingFile || reason == SystemReason::kMissingDirectory ||
         reason == SystemReason::kNoDevice;
}

// The error for a write a printer refused.
[[noreturn]] void RaisePrinterError(SystemReason reason) {
  // This has to come before the switch, whose default would report an interruption as a device I/O
  // error.
  PassInterruption(reason);
  switch (reason) {
    case SystemReason::kNoSpace:
    case SystemReason::kOutOfPaper:
      RaiseError(error::kOutOfPaper);
    case SystemReason::kTimedOut:
    case SystemReason::kSharingConflict:
      RaiseError(error::kDeviceTimeout);
    case SystemReason::kIoError:
      RaiseError(error::kDeviceFault);
    case SystemReason::kAccessRefused:
    case SystemReason::kNoDevice:
      RaiseError(error::kDeviceUnavailable);
    default:
      RaiseError(error::kDeviceIoError);
  }
}

// Reads one byte into the block of a character device, at `at`.
size_t ReadByte(System& system, OpenFile& file, size_t at) {
  // Asking for a single byte keeps the read from waiting for more input than the caller needs.
  // When the system delivers nothing without an error, the result is 0.
  size_t got = 0;
  SystemReason result = system.Read(file.handle, file.block + at, 1, &got);
  if (result != SystemReason::kNone) RaiseError(TransferError(result));
  return got;
}

}  // namespace

size_t KeyboardKind::Fill(OpenFile& file, size_t at) { return ReadByte(system_, file, at); }

void ScreenKind::WriteLine(OpenFile&, std::string_view line) {
  // The line's CR is the console printer's line end.
  console_.PrintTextWithin(line, kDeviceWidth, ItemEnd::kLineEnd);
}

void ConsoleStreamKind::WriteLine(OpenFile& file, std::string_view line) {
  // Each byte goes to standard output at once; as for all console text, the outcome of
  // the write is not looked at.
  size_t stored;
  for (char byte : line) system_.Write(file.handle, &byte, 1, &stored);
  for (char byte : DeviceOf(file).line_end) system_.Write(file.handle, &byte, 1, &stored);
}

bool SerialKind::AtEnd(OpenFile& file) {
  // Refused before the block test, which may have to wait for a byte to arrive.
  if (IsWriting(file)) RaiseError(error::kBadFileMode);
  return BlockAtEnd(file);
}

int64_t SerialKind::FileLength(OpenFile& file) {
  // Counts only what is already in the block: with 10 bytes held and 4 consumed the length is 6.
  // Ports open for writing report 0.
  return file.mode == Mode::kInput ? static_cast<int64_t>(file.held - file.consumed) : 0;
}

size_t SerialKind::Fill(OpenFile& file, size_t at) { return ReadByte(system_, file, at); }

void SerialKind::WriteLine(OpenFile& file, std::string_view line) {
  pending_.assign(line);
  pending_ += DeviceOf(file).line_end;
  SystemReason result = WriteAll(system_, file.handle, pending_, SystemReason::kIoError);
  if (result != SystemReason::kNone) RaiseError(TransferError(result));
}

void SerialKind::Close(OpenFile& file) {
  // The port is put back as it was found.
  system_.RestoreSerial(file.handle);
  // The settings had to be restored first, while the handle was still open. The handle is then
  // cleared before any error is raised, so the file never keeps a closed one.
  SystemReason result = system_.Close(file.handle);
  file.handle = kNoHandle;
  if (result != SystemReason::kNone && result != SystemReason::kInterrupted) {
    RaiseError(TransferError(result));
  }
}

void PrinterKind::WriteLine(OpenFile& file, std::string_view line) {
  DeviceState& printer = DeviceOf(file);
  pending_.clear();
  // At column 70 of 80, a line of 10 bytes still fits and one of 11 gets a line end first. The
  // test for a column past the width comes first because the negative difference would become a
  // huge size_t and pass as room. At column 0 even an overlong line gets no extra line end.
  if (printer.column != 0 && (printer.column > printer.width ||
                              static_cast<size_t>(printer.width - printer.column) < line.size())) {
    pending_ += "\r\n";
  }
  pending_ += line;
  pending_ += printer.line_end;
  printer.column = 0;
  SystemReason result = WriteAll(system_, file.handle, pending_, SystemReason::kIoError);
  if (result != SystemReason::kNone) RaisePrinterError(result);
}

void PrinterKind::Close(OpenFile& file) {
  system_.Close(file.handle);
  file.handle = kNoHandle;
}

// Open files hold pointers to these kind members, so this object must stay in place and outlive
// them.
Devices::Devices(System& system, Console& console, const DeviceTable& table)
    : system_(system),
      table_(table),
      keyboard_(system),
      screen_(console),
      console_stream_(system),
      serial_(system),
      printer_(system) {}

void Devices::Open(const DevicePath& path, Mode mode, OpenFile* file,
                   const std::array<std::unique_ptr<OpenFile>, kMaxFileNumber + 1>& table) {
  switch (path.device) {
    case Device::kPipe:
      // Never available.
      RaiseError(error::kDeviceUnavailable);
    case Device::kKeyboard:
      if (mode != Mode::kInput) RaiseError(error::kBadFileMode);
      file->kind = &keyboard_;
      file->handle = kStandardInput;
      file->transfer = Transfer::kBytes;
      file->swallow_line_feed = false;
      return;
    case Device::kScreen:
      if (mode != Mode::kOutput) RaiseError(error::kBadFileMode);
      file->kind = &screen_;
      DeviceOf(*file).width = kDeviceWidth;
      DeviceOf(*file).line_end.assign(1, '\r');
      return;
    case Device::kConsole:
      if (mode != Mode::kOutput) RaiseError(error::kBadFileMode);
      file->kind = &console_stream_;
      file->handle = kStandardOutput;
      return;
    case Device::kCom1:
    case Device::kCom2: {
      // The search precedes the mode test, so a second open of a port in binary mode raises
      // kFileAlreadyOpen, not kBadFileMode. Table entries may be null.
      for (const auto& entry : table) {
        if (entry && IsDevice(*entry) && DeviceOf(*entry).device == path.device) {
          RaiseError(error::kFileAlreadyOpen);
        }
      }
      if (mode == Mode::kBinary) RaiseError(error::kBadFileMode);
      int port = path.device == Device::kCom1 ? 0 : 1;
      OpenSerial(table_.serial[port], path.options, file);
      return;
    }
    case Device::kLpt1:
    case Device::kLpt2:
    case Device::kLpt3: {
      if (mode != Mode::kOutput) RaiseError(error::kBadFileMode);
      int printer = path.device == Device::kLpt1 ? 0 : path.device == Device::kLpt2 ? 1 : 2;
      OpenPrinter(table_.printers[printer], path.options, file);
      return;
    }
    case Device::kNone:
      break;
  }
  RaiseError(error::kDeviceUnavailable);
}

void Devices::OpenSerial(const std::string& port, const std::string& options, OpenFile* file) {
  SerialSettings settings;
  // Options are judged before the port path, so malformed ones raise kBadFileName even where the
  // port has no path.
  if (!ParseSerialOptions(options, &settings)) RaiseError(error::kBadFileName);
  if (port.empty()) RaiseError(error::kDeviceUnavailable);
  OpenRequest request;
  request.access = OpenRequest::kReadWrite;
  request.target = OpenRequest::kSerialPort;
  Handle handle = kNoHandle;
  SystemReason result = system_.Open(port, request, &handle);
  if (result != SystemReason::kNone) RaiseDeviceOpenError(result);
  result = system_.ConfigureSerial(handle, settings.line);
  if (result != SystemReason::kNone) {
    // The file does not own the handle yet, so it must be closed here or it would stay open after
    // the error.
    system_.Close(handle);
    // A path that is no serial line is a device the system does not have.
    RaiseError(result == SystemReason::kNotATerminal ? error::kDeviceUnavailable
                                                     : error::kDeviceIoError);
  }
  file->kind = &serial_;
  file->handle = handle;
  file->transfer = Transfer::kBytes;
  file->swallow_line_feed = false;
  file->marker_is_data = settings.binary;
  DeviceOf(*file).line_end = settings.line_feed ? "\r\n" : "\r";
}

void Devices::OpenPrinter(const std::vector<std::string>& paths, const std::string& options,
                          OpenFile* file) {
  std::string mode = OptionField(options);
  if (!mode.empty() && mode != "BIN") RaiseError(error::kBadFileName);
  OpenRequest request;
  request.access = OpenRequest::kWrite;
  request.target = OpenRequest::kPrinter;
  // Only an absent printer moves the search on: with a missing first path the second is tried, but
  // a sharing conflict on the first raises at once. An empty list goes straight to the error after
  // the loop.
  for (const std::string& path : paths) {
    Handle handle = kNoHandle;
    SystemReason result = system_.Open(path, request, &handle);
    if (NoPrinterThere(result)) continue;
    if (result != SystemReason::kNone) RaiseDeviceOpenError(result);
    file->kind = &printer_;
    file->handle = handle;
    DeviceOf(*file).width = kDeviceWidth;
    return;
  }
  RaiseError(error::kDeviceUnavailable);
}

}  // namespace incjoin
