// Two writes of one file made to meet, the way two instances saving at the same moment meet:
// the first is held after its bytes are flushed and before its rename until the second has
// found the temporary file held and is about to wait for it; the second is then held until the
// first has finished, so that its next try comes after the rename. A second writer that does
// not wait just ends, and so does the hold on the first. Uses the atomic write's step hook for
// the time of Run.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/atomic_file_write.h"

namespace test {

class MeetingWriters {
 public:
  // Runs first on a thread of its own and second on this one; returns when both are done.
  void Run(const std::function<void()>& first, const std::function<void()>& second);
  // Whether the second writer found the file held and waited for it.
  bool SecondWaited() const { return secondWaiting_; }

 private:
  static bool Step(plugkit::platform::AtomicWriteStep step, void* context);
  bool StepOfFirst(plugkit::platform::AtomicWriteStep step);
  bool StepOfSecond(plugkit::platform::AtomicWriteStep step);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread::id firstThread_;
  bool firstHeld_ = false, firstDone_ = false;
  bool secondWaiting_ = false, secondDone_ = false;
};

}  // namespace test
