#include "services/files/devices.h"

#include <errno.h>
#include <fcntl.h>

#include "services/files/system_errors.h"
#include "services/run/fatal_error.h"

namespace incjoin {

namespace {

// The error for a device path the system could not open: a device the system does not
// have is unavailable, a device held by another process is a sharing conflict, and any
// other refusal is a failure of the device.
[[noreturn]] void RaiseDeviceOpenError(int error_code) {
  switch (error_code) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
      RaiseError(error::kDeviceUnavailable);
    case EBUSY:
      RaiseError(error::kPermissionDenied);
    default:
      if (int device = DeviceError(error_code)) RaiseError(device);
      RaiseError(error::kDeviceIoError);
  }
}

// The error for a write a printer refused.
[[noreturn]] void RaisePrinterError(int error_code) {
  PassInterruption(error_code);
  switch (error_code) {
    case ENOSPC:
      RaiseError(error::kOutOfPaper);
    case ETIMEDOUT:
    case EAGAIN:
    case EBUSY:
      RaiseError(error::kDeviceTimeout);
    case EIO:
      RaiseError(error::kDeviceFault);
    case EACCES:
    case EPERM:
    case EBADF:
    case ENXIO:
    case ENODEV:
      RaiseError(error::kDeviceUnavailable);
    default:
      RaiseError(error::kDeviceIoError);
  }
}

// Hands all of `bytes` to the system; returns 0, or the errno of the refusal (EIO when
// nothing was stored).
int WriteAll(System& system, int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    long n = system.Write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) return static_cast<int>(-n);
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

DeviceTable DefaultDeviceTable() {
  DeviceTable table;
  table.serial[0] = "/dev/ttyS0";
  table.serial[1] = "/dev/ttyS1";
  for (int i = 0; i < 3; ++i) {
    table.printers[i] = {"/dev/lp" + std::to_string(i), "/dev/usb/lp" + std::to_string(i)};
  }
  return table;
}

size_t KeyboardKind::Fill(OpenFile& file) {
  long n = system_.Read(file.fd, file.block, 1);
  if (n < 0) RaiseError(TransferError(static_cast<int>(-n)));
  return static_cast<size_t>(n);
}

void ScreenKind::WriteLine(OpenFile&, std::string_view line) {
  // The line's CR is the console printer's line end.
  console_.PrintTextWithin(line, kDeviceWidth, ItemEnd::kLineEnd);
}

void ConsoleStreamKind::WriteLine(OpenFile& file, std::string_view line) {
  // Each byte goes to standard output at once; as for all console text, the outcome of
  // the write is not looked at.
  for (char byte : line) system_.Write(file.fd, &byte, 1);
  for (char byte : file.line_end) system_.Write(file.fd, &byte, 1);
}

bool SerialKind::AtEnd(OpenFile& file) {
  if (IsWriting(file)) RaiseError(error::kBadFileMode);
  return BlockAtEnd(file);
}

int64_t SerialKind::Length(OpenFile& file) {
  return file.mode == Mode::kInput ? static_cast<int64_t>(file.held - file.consumed) : 0;
}

size_t SerialKind::Fill(OpenFile& file) {
  long n = system_.Read(file.fd, file.block, 1);
  if (n < 0) RaiseError(TransferError(static_cast<int>(-n)));
  return static_cast<size_t>(n);
}

void SerialKind::WriteLine(OpenFile& file, std::string_view line) {
  pending_.assign(line);
  pending_ += file.line_end;
  if (int refusal = WriteAll(system_, file.fd, pending_)) RaiseError(TransferError(refusal));
}

void SerialKind::Close(OpenFile& file) {
  // The port is put back as it was found.
  if (file.settings_saved) system_.SetTerminal(file.fd, file.saved_settings);
  int result = system_.Close(file.fd);
  file.fd = -1;
  if (result != 0 && result != -EINTR) RaiseError(TransferError(-result));
}

void PrinterKind::WriteLine(OpenFile& file, std::string_view line) {
  pending_.clear();
  if (file.column != 0 &&
      (file.column > file.width || static_cast<size_t>(file.width - file.column) < line.size())) {
    pending_ += "\r\n";
  }
  pending_ += line;
  pending_ += file.line_end;
  file.column = 0;
  if (int refusal = WriteAll(system_, file.fd, pending_)) RaisePrinterError(refusal);
}

void PrinterKind::Close(OpenFile& file) {
  system_.Close(file.fd);
  file.fd = -1;
}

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
  file->device = path.device;
  switch (path.device) {
    case Device::kPipe:
      file->kind = &pipe_;
      RaiseError(error::kDeviceUnavailable);
    case Device::kKeyboard:
      if (mode != Mode::kInput) RaiseError(error::kBadFileMode);
      file->kind = &keyboard_;
      file->fd = 0;
      file->block_size = 1;
      file->swallow_line_feed = false;
      return;
    case Device::kScreen:
      if (mode != Mode::kOutput) RaiseError(error::kBadFileMode);
      file->kind = &screen_;
      file->width = kDeviceWidth;
      file->line_end = "\r";
      return;
    case Device::kConsole:
      if (mode != Mode::kOutput) RaiseError(error::kBadFileMode);
      file->kind = &console_stream_;
      file->fd = 1;
      return;
    case Device::kCom1:
    case Device::kCom2: {
      for (const auto& entry : table) {
        if (entry && entry->is_device && entry->device == path.device) {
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
  if (!ParseSerialOptions(options, &settings)) RaiseError(error::kBadFileName);
  if (port.empty()) RaiseError(error::kDeviceUnavailable);
  int fd = system_.Open(port, O_RDWR | O_NOCTTY | O_NONBLOCK, 0);
  if (fd < 0) RaiseDeviceOpenError(-fd);
  termios found;
  if (system_.GetTerminal(fd, &found) != 0) {
    system_.Close(fd);
    RaiseError(error::kDeviceUnavailable);  // not a serial line
  }
  termios wanted = found;
  ApplySerialSettings(settings, &wanted);
  if (system_.SetTerminal(fd, wanted) != 0 || system_.SetBlocking(fd, true) != 0) {
    system_.SetTerminal(fd, found);
    system_.Close(fd);
    RaiseError(error::kDeviceIoError);
  }
  file->kind = &serial_;
  file->fd = fd;
  file->block_size = 1;
  file->swallow_line_feed = false;
  file->marker_is_data = settings.binary;
  file->line_end = settings.line_feed ? "\r\n" : "\r";
  file->saved_settings = found;
  file->settings_saved = true;
}

void Devices::OpenPrinter(const std::vector<std::string>& paths, const std::string& options,
                          OpenFile* file) {
  std::string mode = OptionField(options);
  if (!mode.empty() && mode != "BIN") RaiseError(error::kBadFileName);
  for (const std::string& path : paths) {
    int fd = system_.Open(path, O_WRONLY | O_NOCTTY | O_APPEND, 0);
    if (fd == -ENOENT || fd == -ENXIO || fd == -ENODEV || fd == -ENOTDIR) continue;
    if (fd < 0) RaiseDeviceOpenError(-fd);
    file->kind = &printer_;
    file->fd = fd;
    file->width = kDeviceWidth;
    return;
  }
  RaiseError(error::kDeviceUnavailable);
}

}  // namespace incjoin
