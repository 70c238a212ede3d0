/*
 * Shows on standard error, and only when it is a terminal, how long the current step has been
 * running. Start records the step and its start time and creates one drawer thread the first time
 * it is called. Draw, holding the mutex, redraws the line every whole second once a second has
 * passed. Stop clears the step and blanks the line. The destructor sets ending_, wakes the drawer
 * and joins it. All of these share step_, started_ and the shown flags under mutex_, and the
 * drawer is woken through changed_.
 */
#include "client/cli/progress_line.h"

#include <unistd.h>

#include <cstdio>

#include "client/cli/terminal_front.h"

namespace vosk::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kQuietFor{1};

// Back to the start of the line, and the line blanked.
void Wipe(std::size_t width) {
  // The spaces overwrite the earlier text, because a carriage return alone would leave the tail of
  // a longer line visible.
  WriteText(stderr, L"\r" + std::wstring(width, L' ') + L"\r");
  std::fflush(stderr);
}

}  // namespace

ProgressLine::ProgressLine() : on_terminal_(::isatty(::fileno(stderr)) != 0) {}

ProgressLine::~ProgressLine() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so the drawer sees it before it waits again; the notify then wakes it
    // from any wait.
    ending_ = true;
  }
  changed_.notify_all();
  if (drawer_.joinable()) drawer_.join();
}

void ProgressLine::Start(const std::wstring& step) {
  if (!on_terminal_) return;
  {
    std::lock_guard lock(mutex_);
    step_ = step;
    started_ = Clock::now();
  }
  // Only the first Start creates the thread; later calls only replace the step and wake the
  // drawer.
  if (!drawer_.joinable()) drawer_ = std::thread([this] { Draw(); });
  changed_.notify_all();
}

void ProgressLine::Stop() {
  if (!on_terminal_) return;
  std::unique_lock lock(mutex_);
  step_.reset();
  // Wiping under the lock keeps the drawer from redrawing between the reset and the wipe.
  if (shown_) Wipe(shown_width_);
  shown_ = false;
}

void ProgressLine::Draw() {
  std::unique_lock lock(mutex_);
  while (!ending_) {
    if (!step_) {
      changed_.wait(lock);
      continue;
    }
    const auto waited = Clock::now() - started_;
    // A step that ends within a second is never shown. At 2.4 seconds the line reads "2 s", and
    // the next wake-up is 3 seconds after the start.
    if (waited >= kQuietFor) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
      const std::wstring line = L"vvss: " + *step_ + L"... " + std::to_wstring(seconds) + L" s";
      WriteText(stderr, L"\r" + line);
      std::fflush(stderr);
      shown_ = true;
      shown_width_ = line.size();
    }
    // Wakes on the next whole second of the wait, or when it ends.
    const auto next = started_ + std::chrono::duration_cast<std::chrono::seconds>(waited) +
                      std::chrono::seconds(1);
    changed_.wait_until(lock, next);
  }
}

}  // namespace vosk::cli
