// The calls of System, the seam to the operating system: the one list of them.
//
// Each entry is one member function of System, with its doc comment. Whatever needs the list
// includes this file with INCJOIN_SYSTEM_CALL and INCJOIN_SYSTEM_QUESTION defined as it wants
// an entry written (the file undefines both at its end), so that from this list follow
//   - the numbers of `enum class Call`, k followed by the name, in the order of the entries;
//   - the pure virtual members of System (system.h);
//   - the override declarations of RealSystem, MemorySystem and FaultySystem
//     (INCJOIN_SYSTEM_OVERRIDE, system.h);
//   - the fault double's body of every call that needs nothing of its own (faulty_system.cpp).
//
// INCJOIN_SYSTEM_CALL(name, result, parameters, arguments, fault, ...): a call that asks the
// operating system, which a test can make fail.
//   name        the member function; Call::k<name> names it
//   result      what it returns
//   parameters  its parameter list, with the names
//   arguments   the names, as a call passes them on
//   fault       what FaultySystem makes of it:
//     kOwnBody                   its body there is written by hand (it keeps track of handles
//                                or of what was changed, or stands in for the test process);
//     kWrap, on                  the call is counted, a planned fault fails it with the fault's
//                                reason, and it is passed on otherwise. `on` is the parameter
//                                whose file a fault's path is matched against (a path, or a
//                                handle opened through the double); none for a call on no file;
//     kWrapInterruptible, on     as kWrap, and once an interruption is recorded the call
//                                returns kInterrupted without being passed on;
//     kWrapFailingAs, value, on  as kWrap for a call that reports no reason: a failed call
//                                returns `value`.
//
// INCJOIN_SYSTEM_QUESTION(name, result, parameters, arguments): a question that asks the
// operating system nothing (of a path's full form, or of what the system is like). It has no
// Call, never fails for a cause of its own, and the fault double passes it on as it is.
//
// Adding a call, say one that writes out what the system holds of an open file:
//   1. Its entry here, with its doc comment, in the list of calls:
//        /// Writes out to the medium what the system holds of the open file.
//        INCJOIN_SYSTEM_CALL(Flush, SystemReason, (Handle handle), (handle), kWrap, handle)
//   2. Its implementations: RealSystem::Flush in system_posix.cpp and system_windows.cpp,
//      MemorySystem::Flush in memory_system.cpp, and FaultySystem::Flush in faulty_system.cpp
//      only where its entry says kOwnBody.
// Call::kFlush, the declarations and the fault double's wrapping follow from the entry. The
// fuzz inputs and FaultySystem's log name calls by their numbers: an entry added after the
// last call keeps the numbers of the others.
//
// No include guard: the file is included once for each way the list is written.

#if !defined(INCJOIN_SYSTEM_CALL) || !defined(INCJOIN_SYSTEM_QUESTION)
#error "define INCJOIN_SYSTEM_CALL and INCJOIN_SYSTEM_QUESTION before including system_calls.h"
#endif

// Files.

/// Opens `path` as `request` asks; `*handle` is then the file's until Close.
INCJOIN_SYSTEM_CALL(Open, SystemReason,
                    (const std::string& path, const OpenRequest& request, Handle* handle),
                    (path, request, handle), kOwnBody)
/// Reads at most `size` bytes at the handle's position; `*got` is how many (0 at the end).
INCJOIN_SYSTEM_CALL(Read, SystemReason, (Handle handle, void* buffer, size_t size, size_t* got),
                    (handle, buffer, size, got), kOwnBody)
/// Writes at most `size` bytes; `*stored` is how many the system took (fewer than `size`
/// when the medium is full, or a pipe or device took only part).
INCJOIN_SYSTEM_CALL(Write, SystemReason,
                    (Handle handle, const void* bytes, size_t size, size_t* stored),
                    (handle, bytes, size, stored), kOwnBody)
/// Moves the handle's position to `offset` bytes from the start of the file.
INCJOIN_SYSTEM_CALL(SeekTo, SystemReason, (Handle handle, int64_t offset), (handle, offset), kWrap,
                    handle)
/// Cuts the file (or extends it with zero bytes) to `length` bytes; the position stays.
INCJOIN_SYSTEM_CALL(Truncate, SystemReason, (Handle handle, int64_t length), (handle, length),
                    kWrap, handle)
/// Releases the handle; it is gone even when a failure (of data still being written) is
/// reported.
INCJOIN_SYSTEM_CALL(Close, SystemReason, (Handle handle), (handle), kOwnBody)

// Names in the file system.

/// The status of the file a path leads to, symbolic links followed.
INCJOIN_SYSTEM_CALL(Status, SystemReason, (const std::string& path, FileStatus* status),
                    (path, status), kWrap, path)
/// The status of the name itself: a symbolic link is not followed, its kind is kSymbolicLink.
INCJOIN_SYSTEM_CALL(LinkStatus, SystemReason, (const std::string& path, FileStatus* status),
                    (path, status), kWrap, path)
/// The text of the symbolic link at `path`, as it was made (a path, absolute or relative to
/// the link's directory); kNotSupported where the system cannot tell.
INCJOIN_SYSTEM_CALL(ReadLink, SystemReason, (const std::string& path, std::string* target),
                    (path, target), kWrap, path)
/// The status of an open file.
INCJOIN_SYSTEM_CALL(HandleStatus, SystemReason, (Handle handle, FileStatus* status),
                    (handle, status), kWrap, handle)
/// Removes a name from its directory (a symbolic link itself, never what it leads to).
INCJOIN_SYSTEM_CALL(Remove, SystemReason, (const std::string& path), (path), kWrap, path)
/// Gives the file named `from` the name `to` in one step, in place of any file named `to`
/// (a symbolic link at either name is the name itself); both names in one directory. What
/// `guard` asks is made sure of right before, in the same directory as the rename: kReplaced
/// when it does not hold, and nothing renamed. Once an interruption is recorded (see System)
/// it renames nothing and returns kInterrupted.
INCJOIN_SYSTEM_CALL(Rename, SystemReason,
                    (const std::string& from, const std::string& to, const RenameGuard& guard),
                    (from, to, guard), kWrapInterruptible, from)
/// Gives the file without a name open under `handle` (see OpenRequest::kUnnamed) the new
/// name `path`, in the directory it was made in: kExists when a name stands there, which is
/// left as it is. Once an interruption is recorded it names nothing and returns kInterrupted.
INCJOIN_SYSTEM_CALL(NameFile, SystemReason, (Handle handle, const std::string& path),
                    (handle, path), kWrapInterruptible, path)
/// Whether this user may read (kRead) or write (kWrite) the file or directory at `path`, by
/// its permissions: kNone, or kAccessRefused; where the system cannot tell beforehand, kNone.
INCJOIN_SYSTEM_CALL(MayAccess, SystemReason, (const std::string& path, OpenRequest::Access access),
                    (path, access), kWrap, path)
/// Gives the open file the permission bits `permissions` (see FileStatus); where the system
/// has none, does nothing.
INCJOIN_SYSTEM_CALL(SetPermissions, SystemReason, (Handle handle, uint32_t permissions),
                    (handle, permissions), kWrap, handle)
/// Gives the open file the owner and group of FileStatus; where the system has none, does
/// nothing. kAccessRefused when this user may not.
INCJOIN_SYSTEM_CALL(SetOwner, SystemReason, (Handle handle, uint32_t owner, uint32_t group),
                    (handle, owner, group), kWrap, handle)
/// Opens the file open under `handle` once more, for `access`, with a position of its own
/// (a file without a name too); kNotSupported where the system cannot.
INCJOIN_SYSTEM_CALL(OpenAgain, SystemReason,
                    (Handle handle, OpenRequest::Access access, Handle* again),
                    (handle, access, again), kOwnBody)
/// Takes an exclusive lock on the open file, without waiting, that other processes' locks
/// on the same file respect (they ask for one too; reading and writing are not stopped by
/// it): kSharingConflict when another process holds one, kNotSupported where the file system
/// has none. The lock goes with the handle's Close, or the process's end.
INCJOIN_SYSTEM_CALL(LockFile, SystemReason, (Handle handle), (handle), kWrap, handle)
/// The entry names of a directory in the system's order, without "." and "..".
INCJOIN_SYSTEM_CALL(ListDirectory, SystemReason,
                    (const std::string& directory, std::vector<std::string>* names),
                    (directory, names), kWrap, directory)
/// The absolute path of the current directory.
INCJOIN_SYSTEM_CALL(CurrentDirectory, SystemReason, (std::string * directory), (directory),
                    kOwnBody)
/// The current directory of drive `letter` (A to Z), absolute ("D:\\WORK"), where the system
/// has drive letters; kNoDevice when it has no such drive, or no drives at all.
INCJOIN_SYSTEM_CALL(DriveDirectory, SystemReason, (char letter, std::string* directory),
                    (letter, directory), kWrap)
/// Makes `directory` the current directory of the process.
INCJOIN_SYSTEM_CALL(ChangeDirectory, SystemReason, (const std::string& directory), (directory),
                    kOwnBody)
/// Takes an exclusive lock on `directory` itself (no file is made for it), without waiting:
/// kSharingConflict when another process holds it. The lock lasts until `*lock` is closed,
/// or the process ends.
INCJOIN_SYSTEM_CALL(LockDirectory, SystemReason, (const std::string& directory, Handle* lock),
                    (directory, lock), kOwnBody)

// Terminals and serial lines.

/// Whether the handle is a terminal (the console on Windows).
INCJOIN_SYSTEM_CALL(IsTerminal, bool, (Handle handle), (handle), kOwnBody)
/// The column count of the terminal on the handle; 0 when it cannot be learnt.
INCJOIN_SYSTEM_CALL(TerminalWidth, int, (Handle handle), (handle), kWrapFailingAs, 0, handle)
/// Waits for one key on the terminal `input`, for the exit prompt: input typed ahead is
/// discarded first, the key is read without echo and with break keys taken as ordinary keys,
/// the rest of a key that sends several bytes is drained, and the terminal is put back as it
/// was. The key itself is not reported.
INCJOIN_SYSTEM_CALL(WaitForKey, SystemReason, (Handle input), (input), kWrapInterruptible, input)
/// Sets the serial port opened on `port` to raw transfer with `line`'s settings (each read
/// waits for one byte, each write until the port took it), after keeping the settings it had
/// for RestoreSerial. kNotATerminal when the handle is no serial line; after any failure the
/// port is as it was found and nothing is kept.
INCJOIN_SYSTEM_CALL(ConfigureSerial, SystemReason, (Handle port, const SerialLine& line),
                    (port, line), kWrap, port)
/// Puts back the settings ConfigureSerial found on `port` and forgets them; nothing to do
/// when it kept none. Close forgets them too (without putting them back).
INCJOIN_SYSTEM_CALL(RestoreSerial, SystemReason, (Handle port), (port), kWrap, port)

// Breaks and signals. Each Restore puts back what the matching call found when it was first
// made; a Restore with nothing to put back does nothing.

/// A write to a pipe whose reader has gone returns kBrokenPipe instead of ending the process
/// (nothing to do where the system never ends a process for it).
INCJOIN_SYSTEM_CALL(IgnoreBrokenPipe, SystemReason, (), (), kOwnBody)
/// Puts back what IgnoreBrokenPipe changed.
INCJOIN_SYSTEM_CALL(RestoreBrokenPipe, SystemReason, (), (), kOwnBody)
/// Takes break keys and requests to end the program as `breaks` says; nothing is changed when
/// it fails. Called again, it changes the handling but keeps what the first call found.
INCJOIN_SYSTEM_CALL(SetBreaks, SystemReason, (Breaks breaks), (breaks), kOwnBody)
/// Puts back what SetBreaks changed; a recorded interruption stays recorded.
INCJOIN_SYSTEM_CALL(RestoreBreaks, SystemReason, (), (), kOwnBody)
/// The interruption recorded and not taken yet (the first, when several came), or kNone.
/// Taking it lets the calls that wait go through again, so that the run end can write out
/// and close the files. The record is the process's own, as signals are.
INCJOIN_SYSTEM_CALL(TakeInterruption, InterruptedBy, (), (), kOwnBody)

// The rest.

/// Waits `milliseconds`; an interruption ends the wait early.
INCJOIN_SYSTEM_CALL(Pause, void, (int milliseconds), (milliseconds), kOwnBody)
/// The value of the environment variable `name`; false when it is not set.
INCJOIN_SYSTEM_CALL(Environment, bool, (const std::string& name, std::string* value), (name, value),
                    kOwnBody)
/// The directory the system keeps for temporary files, absolute (POSIX: TMPDIR, else /tmp).
INCJOIN_SYSTEM_CALL(TemporaryFolder, SystemReason, (std::string * directory), (directory), kOwnBody)
/// A text that no other process running now is given, for names of the run's own that no
/// other run takes: the process's number and a random part, each in letters and digits,
/// joined by '-'.
INCJOIN_SYSTEM_CALL(UniqueTag, std::string, (), (), kWrapFailingAs, "0-0")

// The questions.

/// The full path of `path` (a path as the control file or the command line gives it, "/" or
/// "\\" between its names) in the system's own form: absolute, "." and ".." resolved,
/// letter case as written, the form the system is given and two equal full paths name the
/// same file. A relative path starts from `base`. `*has_wildcard` tells whether the path
/// holds "*" or "?". kBadName for a path the system cannot take (empty, a refused byte, ".."
/// above the root, too long), kNoDevice for a drive that is not there or a relative path
/// when the current directory is unknown. The same path and base give the same answer.
INCJOIN_SYSTEM_QUESTION(FullPath, SystemReason,
                        (std::string_view path, PathBase& base, std::string* full,
                         bool* has_wildcard),
                        (path, base, full, has_wildcard))
/// The paths of the serial ports and printers the device names stand for by default.
INCJOIN_SYSTEM_QUESTION(DefaultDevices, DevicePaths, (), ())
/// Whether the system's names are blind to letter case already (Windows), so that the tool
/// never looks a name up in other letter cases.
INCJOIN_SYSTEM_QUESTION(NamesIgnoreCase, bool, (), ())
/// Whether the console takes UTF-8 whatever the locale says (the Windows console, written
/// through its Unicode output); false where the locale's variables decide.
INCJOIN_SYSTEM_QUESTION(ConsoleTakesUtf8, bool, (), ())
/// Whether the tool follows symbolic links by their text (ReadLink, FullPath) to learn where
/// a file made through them would be; false (Windows) where links are rare, their texts are
/// not read and the open files are compared instead.
INCJOIN_SYSTEM_QUESTION(ResolvesLinkTexts, bool, (), ())

#undef INCJOIN_SYSTEM_CALL
#undef INCJOIN_SYSTEM_QUESTION
