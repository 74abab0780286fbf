// Fuzz target for the file layer and the parsers under it: the input is a sequence of
// operations (open, read a line, write a line, close, delete, length, end of file, close
// all, and the parsers of paths, device names, serial options and wildcards) over a
// working directory in memory, perhaps with one system call that fails.
//
// The input: five header bytes, then operations, each an operation byte and its
// arguments.
//   byte 0: bit 7 set: a fault in the call kind (byte 0 & 0x7F) modulo the kinds;
//   byte 1: the fault hits the (byte 1 + 1)th call of that kind;
//   byte 2: the errno from a table; bit 7 set: every later call of the kind fails too;
//   byte 3: not 0: the disk holds at most 64 times that many bytes;
//   byte 4: not 0: the string memory holds 64 + 16 times that many bytes, not its usual size.
//
// After every operation: each fatal error carries an error number with a text of its
// own; the table holds exactly the numbers the operations opened and did not close (a
// disk-full failure may close its file); NextFreeNumber is the lowest number not in use.
// A line read never holds NUL, never a CR but right after an LF, never the end-of-file
// marker of a disk file; a file read to its end gives the lines of a plain byte-by-byte
// reader; what a run of WriteLine calls wrote is those lines with CR LF, and reads back
// as them; the last lines read keep their bytes while the string memory is compacted under
// them. After CloseAll no descriptor is open.
#include <errno.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_checks.h"
#include "services/console/console.h"
#include "services/errors/fatal_error.h"
#include "services/files/devices.h"
#include "services/files/file_layer.h"
#include "services/files/path.h"
#include "services/files/serial_options.h"
#include "services/system/system_posix.h"
#include "services/text/string_memory.h"
#include "testing/faulty_system.h"
#include "testing/memory_system.h"

namespace incjoin::fuzz {
namespace {

constexpr const char* kNames[] = {"a.txt",
                                  "b.txt",
                                  "sub/c.txt",
                                  "A.TXT",
                                  "*.txt",
                                  "?.txt",
                                  "sub/*",
                                  "ro.txt",
                                  "sub",
                                  "SCRN:",
                                  "cons:",
                                  "KYBD:",
                                  "LPT1:",
                                  "LPT2:",
                                  "LPT3:",
                                  "COM1:9600,N,8,1",
                                  "PIPE:",
                                  "nul",
                                  "",
                                  "..",
                                  "bad<name",
                                  "missing/x.txt",
                                  "/work/./sub/../b.txt",
                                  "sub\\c.txt",
                                  "LPT1:x,y"};
constexpr int kNameCount = sizeof kNames / sizeof kNames[0];

// Reads the input one byte at a time; 0 once it has ended.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  unsigned char Byte() { return at_ < size_ ? data_[at_++] : 0; }
  /// A length byte, then that many bytes.
  std::string Bytes() {
    size_t length = Byte();
    std::string bytes;
    while (length-- > 0 && at_ < size_) bytes.push_back(static_cast<char>(data_[at_++]));
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A wildcard matcher written the plain table way: whether each tail of the name matches
// each tail of the pattern, letters in any case.
bool ReferenceMatch(std::string_view name, std::string_view pattern) {
  size_t n = name.size();
  size_t p = pattern.size();
  std::vector<std::vector<bool>> matches(n + 1, std::vector<bool>(p + 1, false));
  matches[n][p] = true;
  for (size_t j = p; j-- > 0;) {
    for (size_t i = n + 1; i-- > 0;) {
      if (pattern[j] == '*') {
        matches[i][j] = matches[i][j + 1] || (i < n && matches[i + 1][j]);
      } else {
        matches[i][j] = i < n && (pattern[j] == '?' || FoldCase(pattern[j]) == FoldCase(name[i])) &&
                        matches[i + 1][j + 1];
      }
    }
  }
  return matches[0][0];
}

void CheckError(const FatalError& failure) {
  FUZZ_CHECK(failure.message() >= 0x1001 && failure.message() <= 0x10FF,
             "a fatal error of the file layer outside the error numbers");
  FUZZ_CHECK(HasMessageEntry(failure.message()),
             "a fatal error whose number has no text in the message table");
}

// The layer, its services and the model of the numbers in use.
class Session {
 public:
  explicit Session(Reader& input) : faulty_(fs_), console_(faulty_, ConsoleSettings()) {
    fs_.MakeDirectory("/dev");
    fs_.MakeNullDevice("/dev/lp0");
    fs_.WriteFile("/dev/lp2", "");
    fs_.MakeNullDevice("/dev/com1");
    fs_.MakeDirectory("/work");
    fs_.MakeDirectory("/work/sub");
    fs_.ChangeDirectory("/work");
    fs_.WriteFile("a.txt", "first\r\nsecond\r\n\x1A");
    // An LF then CR is data, unless a NUL stands between them.
    fs_.WriteFile("sub/c.txt", std::string("c\r\n\0\n\r\r\nd\n\0\re\r\n", 15));
    fs_.WriteFile("ro.txt", "read only\r\n", 0444);
    fs_.MakeNullDevice("nul");

    unsigned char fault_call = input.Byte();
    unsigned char nth = input.Byte();
    unsigned char error = input.Byte();
    unsigned char capacity = input.Byte();
    unsigned char memory = input.Byte();
    if ((fault_call & 0x80) != 0) {
      Fault fault = Fail(static_cast<Call>((fault_call & 0x7F) % kCallKinds), nth + 1,
                         kFailureReasons[(error & 0x7F) % kFailureReasonCount]);
      faulty_.Add((error & 0x80) != 0 ? fault.Sticky() : fault);
      faultless_ = false;
    }
    if (capacity != 0) fs_.SetCapacity(64 * capacity);

    DeviceTable table;
    table.serial[0] = "/dev/com1";
    table.serial[1] = "/dev/com2";
    table.printers[0] = {"/dev/lp0"};
    table.printers[1] = {"/dev/lp1"};
    table.printers[2] = {"/dev/lp2"};
    devices_ = std::make_unique<Devices>(faulty_, console_, table);
    memory_ = std::make_unique<StringMemory>(memory == 0 ? kStringMemoryCapacity
                                                         : 64 + 16 * static_cast<size_t>(memory));
    files_ = std::make_unique<FileLayer>(faulty_, *memory_, devices_.get());
  }

  ~Session() {
    held_.clear();
    files_.reset();
    FUZZ_CHECK(faulty_.open_descriptors() == 0, "the layer's end leaves a descriptor open");
  }

  void Step(Reader& input) {
    switch (input.Byte() % 16) {
      case 0: {
        const char* name = kNames[input.Byte() % kNameCount];
        int number = input.Byte();
        Mode mode = static_cast<Mode>(input.Byte() % 4);
        bool was_open = open_.count(number) != 0;
        if (Try(number, [&] { files_->Open(name, number, mode); })) {
          FUZZ_CHECK(!was_open, "a number in use was opened again");
          open_.insert(number);
          line_feed_ends_line_[number] = line_feed_ends_lines_;
        }
        break;
      }
      case 1: {
        int number = input.Byte();
        Try(number, [&] {
          Text line = files_->ReadLine(number);
          CheckLine(number, line.view());
          Hold(line);
        });
        break;
      }
      case 2: {
        int number = input.Byte();
        std::string line = input.Bytes();
        Try(number, [&] { files_->WriteLine(number, line); });
        break;
      }
      case 3: {
        int number = input.Byte();
        Try(number, [&] { files_->Close(number); });
        open_.erase(number);
        FUZZ_CHECK(files_->OpenEntry(number) == nullptr, "a closed number is still in use");
        break;
      }
      case 4: {
        const char* name = kNames[input.Byte() % kNameCount];
        Try(0, [&] { files_->Delete(name); });
        break;
      }
      case 5: {
        int number = input.Byte();
        Try(number, [&] { FUZZ_CHECK(files_->FileLength(number) >= 0, "a negative length"); });
        break;
      }
      case 15:
        line_feed_ends_lines_ = (input.Byte() & 1) != 0;
        files_->SetLineFeedEndsLines(line_feed_ends_lines_);
        break;
      case 14: {
        // A disk file's length is its size once what waits in the block is written out.
        int number = input.Byte();
        const OpenFile* file = files_->OpenEntry(number);
        if (file == nullptr || IsDevice(*file) || file->transfer != Transfer::kBlocks) break;
        std::string identity = DiskOf(*file).identity;
        Try(number, [&] {
          int32_t length = files_->FileLength(number);
          std::string bytes;
          if (faultless_ && fs_.ReadFile(identity, &bytes)) {
            FUZZ_CHECK(length == static_cast<int32_t>(bytes.size()), "a length is not the size");
          }
        });
        break;
      }
      case 6: {
        int number = input.Byte();
        Try(number, [&] {
          int end = files_->EndOfFile(number);
          FUZZ_CHECK(end == 0 || end == -1, "an end-of-file test that is neither 0 nor -1");
        });
        break;
      }
      case 7:
        CloseAll();
        break;
      case 8:
        ReadToTheEnd(kNames[input.Byte() % 4]);
        break;
      case 9:
        WriteAndReadBack(input);
        break;
      case 10:
        CheckPath(input.Bytes());
        break;
      case 11:
        CheckDeviceTest(input.Bytes());
        break;
      case 12:
        CheckSerialOptions(input.Bytes());
        break;
      case 13: {
        std::string name = input.Bytes();
        std::string pattern = input.Bytes();
        bool expected = !(name.size() > 0 && name[0] == '.') && ReferenceMatch(name, pattern);
        FUZZ_CHECK(MatchesWildcard(name, pattern) == expected, "a wildcard matched wrongly");
        break;
      }
    }
    CheckTable();
    for (const auto& [text, bytes] : held_) {
      FUZZ_CHECK(text.view() == bytes, "a line held changed in the string memory");
    }
  }

  void CloseAll() {
    for (int attempt = 0; attempt < 300; ++attempt) {
      try {
        files_->CloseAll();
        break;
      } catch (const FatalError& failure) {
        CheckError(failure);
      } catch (const Interruption&) {
        faulty_.TakeInterruption();
      }
    }
    open_.clear();
    FUZZ_CHECK(faulty_.open_descriptors() == 0, "a descriptor is open after CloseAll");
  }

 private:
  // Runs an operation on `number`; false when it raised a fatal error or was interrupted
  // (an EINTR fault stands for a signal, which the run frame would take). A disk-full
  // failure closes its file and frees the number.
  template <typename Operation>
  bool Try(int number, Operation operation) {
    try {
      operation();
      return true;
    } catch (const FatalError& failure) {
      CheckError(failure);
      if (failure.error_number() == error::kDiskFull && files_->OpenEntry(number) == nullptr) {
        open_.erase(number);
      }
      return false;
    } catch (const Interruption&) {
      faulty_.TakeInterruption();
      return false;
    }
  }

  // Keeps a line read alive, with a copy of its bytes, so that later allocations compact
  // the string memory around it.
  void Hold(const Text& line) {
    if (held_.size() == 4) held_.erase(held_.begin());
    held_.emplace_back(line, std::string(line.view()));
  }

  void CheckTable() {
    for (int number = 0; number <= kMaxFileNumber + 1; ++number) {
      FUZZ_CHECK((files_->OpenEntry(number) != nullptr) == (open_.count(number) != 0),
                 "the table holds other numbers than were opened and not closed");
    }
    int lowest = 1;
    while (open_.count(lowest) != 0) ++lowest;
    FUZZ_CHECK(files_->NextFreeNumber() == lowest, "NextFreeNumber is not the lowest free");
  }

  void CheckLine(int number, std::string_view line) {
    const OpenFile* file = files_->OpenEntry(number);
    FUZZ_CHECK(line.size() <= static_cast<size_t>(kMaxLineLength), "a line that is too long");
    FUZZ_CHECK(line.find('\0') == std::string_view::npos, "a line holds NUL");
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\r') FUZZ_CHECK(i > 0 && line[i - 1] == '\n', "a CR not after an LF");
    }
    if (file != nullptr && !file->marker_is_data) {
      FUZZ_CHECK(line.find('\x1A') == std::string_view::npos, "a line holds the marker");
    }
    if (file != nullptr && !IsDevice(*file) && line_feed_ends_line_[number]) {
      FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos,
                 "a line read for LF line ends holds a line end");
    }
  }

  // The file a name of the working directory stands for, in any letter case.
  std::string Found(const std::string& name) { return FindInAnyCase(fs_, "/work/" + name); }

  // Reads a file from its start to its end and compares the lines with the plain reader.
  void ReadToTheEnd(const std::string& name) {
    std::string bytes;
    if (!fs_.ReadFile(Found(name), &bytes)) return;
    std::vector<std::string> lines;
    int number = files_->NextFreeNumber();
    if (number > kMaxFileNumber) return;
    bool clean = Try(number, [&] {
      files_->Open(name, number, Mode::kInput);
      open_.insert(number);
      line_feed_ends_line_[number] = line_feed_ends_lines_;
      while (files_->EndOfFile(number) == 0) {
        Text line = files_->ReadLine(number);
        CheckLine(number, line.view());
        lines.emplace_back(line.view());
        Hold(line);
      }
      files_->Close(number);
      open_.erase(number);
    });
    if (files_->OpenEntry(number) == nullptr) open_.erase(number);
    if (!clean) return;
    std::vector<std::string> expected = ReferenceLines(bytes, false, line_feed_ends_lines_);
    for (const std::string& line : expected) {
      if (line.size() > static_cast<size_t>(kMaxLineLength)) return;
    }
    FUZZ_CHECK(lines == expected, "the lines read differ from the plain reader's");
  }

  // Writes lines to a new file of a name, then reads them back.
  void WriteAndReadBack(Reader& input) {
    const std::string name = kNames[input.Byte() % 3];
    bool append = (input.Byte() & 1) != 0;
    std::vector<std::string> lines(input.Byte() % 8);
    for (std::string& line : lines) line = input.Bytes();
    std::string before;
    if (!fs_.ReadFile(Found(name), &before)) before.clear();

    int number = files_->NextFreeNumber();
    if (number > kMaxFileNumber) return;
    bool was_there = fs_.Exists(Found(name));
    bool clean = Try(number, [&] {
      files_->Open(name, number, append ? Mode::kAppend : Mode::kOutput);
      open_.insert(number);
      for (const std::string& line : lines) files_->WriteLine(number, line);
      files_->Close(number);
      open_.erase(number);
    });
    if (files_->OpenEntry(number) == nullptr) open_.erase(number);
    if (!clean || !faultless_ || (append && !was_there)) return;

    std::string written;
    for (const std::string& line : lines) written += line + "\r\n";
    std::string expected = written;
    if (append) {
      // Appending starts at the first end-of-file marker among the last 128 bytes.
      size_t start = before.size() > 128 ? before.size() - 128 : 0;
      size_t marker = before.find('\x1A', start);
      size_t offset = marker == std::string::npos ? before.size() : marker;
      expected = before.substr(0, offset) + written;
      if (offset + written.size() < before.size()) {
        expected += before.substr(offset + written.size());
      }
    }
    std::string after;
    FUZZ_CHECK(fs_.ReadFile(Found(name), &after), "a file written is gone");
    FUZZ_CHECK(after == expected, "the bytes written are not the lines with CR LF");

    bool plain = !append;
    for (const std::string& line : lines) {
      plain = plain && line.find_first_of(std::string("\r\n\0\x1A", 4)) == std::string::npos;
    }
    if (plain) {
      FUZZ_CHECK(ReferenceLines(after, false) == lines, "plain lines do not read back as such");
    }
    ReadToTheEnd(name);
  }

  void CheckPath(const std::string& path) {
    IdentityPath identity;
    int result = BuildIdentityPath(path, fs_, &identity);
    FUZZ_CHECK(result == 0 || result == error::kBadFileName,
               "a path refused with an error other than 64");
    bool refused = path.empty();
    bool wildcard = false;
    for (char c : path) {
      refused = refused || static_cast<unsigned char>(c) < 0x20 ||
                std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos;
      wildcard = wildcard || c == '*' || c == '?';
    }
    if (refused) FUZZ_CHECK(result == error::kBadFileName, "a refused character was taken");
    if (result != 0) return;
    const std::string& made = identity.path;
    FUZZ_CHECK(!made.empty() && made[0] == '/', "an identity path that is not absolute");
    FUZZ_CHECK(made.find("//") == std::string::npos, "an identity path with an empty component");
    FUZZ_CHECK(made.find('\\') == std::string::npos, "an identity path with a backslash");
    FUZZ_CHECK(identity.has_wildcard == wildcard, "the wildcard flag is wrong");
    for (std::string_view component : Split(made, "/")) {
      FUZZ_CHECK(component != "." && component != "..", "an identity path with a dot component");
    }
    char last = path.back();
    if (last == '/' || last == '\\') FUZZ_CHECK(made.back() == '/', "a trailing separator lost");
    IdentityPath again;
    FUZZ_CHECK(BuildIdentityPath(made, fs_, &again) == 0 && again.path == made,
               "an identity path is not its own identity path");
    if (path[0] != '/' && path[0] != '\\') {
      IdentityPath absolute;
      FUZZ_CHECK(BuildIdentityPath("/work/" + path, fs_, &absolute) == 0 && absolute.path == made,
                 "a relative path differs from the same path after the current directory");
    }
  }

  static void CheckDeviceTest(const std::string& path) {
    DevicePath device = DeviceNamed(path);
    bool named = false;
    if (path.size() >= 5 && path[4] == ':') {
      std::string name = path.substr(0, 4);
      for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
      for (const char* known :
           {"KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"}) {
        named = named || name == known;
      }
    }
    FUZZ_CHECK((device.device != Device::kNone) == named, "the device a path names is wrong");
    if (named) FUZZ_CHECK(device.options == path.substr(5), "the device options are wrong");
  }

  static void CheckSerialOptions(const std::string& text) {
    std::string field = OptionField(text);
    FUZZ_CHECK(OptionField(field) == field, "an option field is not its own field");
    FUZZ_CHECK(field.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos,
               "an option field holds a lower-case letter");
    FUZZ_CHECK(field.empty() || (field.front() != ' ' && field.back() != ' '),
               "an option field keeps a space at an end");

    SerialSettings settings;
    bool taken = ParseSerialOptions(text, &settings);
    std::string lower = text;
    for (char& c : lower) c = FoldCase(c);
    SerialSettings lower_settings;
    FUZZ_CHECK(ParseSerialOptions(lower, &lower_settings) == taken,
               "the option text is read differently in lower case");
    if (!taken) return;
    const SerialLine& line = settings.line;
    FUZZ_CHECK(line.data_bits >= 5 && line.data_bits <= 8, "data bits out of range");
    FUZZ_CHECK(line.stop_bits == 1 || line.stop_bits == 2, "stop bits out of range");
    FUZZ_CHECK(std::string_view("NEOSM").find(line.parity) != std::string_view::npos,
               "a parity that does not exist");
    FUZZ_CHECK(line.speed == lower_settings.line.speed &&
                   line.parity == lower_settings.line.parity &&
                   settings.binary == lower_settings.binary,
               "the option text means something else in lower case");
    termios port = {};
    FUZZ_CHECK(ApplySerialLine(line, &port), "an option text taken with a speed a line lacks");
    FUZZ_CHECK(cfgetospeed(&port) != B0, "an option text taken without a speed");
  }

  MemorySystem fs_;
  FaultySystem faulty_;
  Console console_;
  std::unique_ptr<StringMemory> memory_;
  /// The last lines read, still alive, and their bytes as read.
  std::vector<std::pair<Text, std::string>> held_;
  std::unique_ptr<Devices> devices_;
  std::unique_ptr<FileLayer> files_;
  /// Numbers opened and not closed, as the operations say.
  std::set<int> open_;
  /// Whether files opened from now on read a lone LF as a line end.
  bool line_feed_ends_lines_ = false;
  /// Whether the file open under a number reads a lone LF as a line end.
  bool line_feed_ends_line_[kMaxFileNumber + 2] = {};
  /// No fault is planned.
  bool faultless_ = true;
};

}  // namespace
}  // namespace incjoin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace incjoin::fuzz;
  if (size > 8192) return -1;
  Reader input(data, size);
  Session session(input);
  for (int step = 0; step < 256 && !input.done(); ++step) session.Step(input);
  session.CloseAll();
  return 0;
}
