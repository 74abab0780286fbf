// The run end's step that closes the open files: the frame calls it, the wiring gives it.
#pragma once

namespace incjoin {

/// The step of the run end that closes every file still open.
class FileCloser {
 public:
  virtual ~FileCloser() = default;
  /// Closes the open files one after another; raises the first failure, with that file closed.
  virtual void CloseAll() = 0;
};

}  // namespace incjoin
