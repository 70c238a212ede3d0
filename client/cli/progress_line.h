// What vvss shows while the engine waits for VSS: once a step's wait has
// lasted a second, one line on standard error names the step and how long
// it has taken so far, rewritten each second and wiped when the wait is
// over (a VReplica hand-off can take minutes). Only on a terminal: where
// standard error is a file or a pipe, nothing is written.
// Threading: Start and Stop on the command's thread; the line is drawn by
// a thread of its own, made at the first Start.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vosk::cli {

class ProgressLine {
 public:
  ProgressLine();
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Start(const std::wstring& step);
  void Stop();

 private:
  void Draw();

  const bool on_terminal_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::wstring> step_;               // GUARDED_BY(mutex_)
  std::chrono::steady_clock::time_point started_;  // GUARDED_BY(mutex_)
  bool shown_ = false;                             // GUARDED_BY(mutex_)
  std::size_t shown_width_ = 0;                    // GUARDED_BY(mutex_)
  bool ending_ = false;                            // GUARDED_BY(mutex_)
  std::thread drawer_;
};

}  // namespace vosk::cli
