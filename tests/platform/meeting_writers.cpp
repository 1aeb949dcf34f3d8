/*
 * Makes two writes of one file meet through the atomic write's step hook. The first runs on its
 * own thread; the second runs on the caller's thread once the first is held at Flushed or has
 * finished. One mutex and one condition variable guard every flag. The first is released when the
 * second reaches Waiting or ends, and the second is held at Waiting until the first is done.
 */
#include "tests/platform/meeting_writers.h"

namespace test {

using plugkit::platform::AtomicWriteStep;

void MeetingWriters::Run(const std::function<void()>& first, const std::function<void()>& second) {
  plugkit::platform::SetAtomicWriteStepHookForTesting(&MeetingWriters::Step, this);
  // The lambda captures by reference; the join before Run returns keeps `first` and `this` alive
  // for it.
  std::thread firstThread([&] {
    first();
    std::lock_guard<std::mutex> lock(mutex_);
    firstDone_ = true;
    changed_.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mutex_);
    firstThread_ = firstThread.get_id();
    changed_.notify_all();
    changed_.wait(lock, [&] { return firstHeld_ || firstDone_; });
  }
  second();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    secondDone_ = true;
    changed_.notify_all();
  }
  firstThread.join();
  plugkit::platform::SetAtomicWriteStepHookForTesting(nullptr, nullptr);
}

bool MeetingWriters::Step(AtomicWriteStep step, void* context) {
  auto* self = static_cast<MeetingWriters*>(context);
  std::unique_lock<std::mutex> lock(self->mutex_);
  // The first thread may reach a step before Run has noted its id.
  self->changed_.wait(lock, [&] { return self->firstThread_ != std::thread::id(); });
  lock.unlock();
  // Calls are routed by thread: the first writer's go to StepOfFirst, any other thread's to
  // StepOfSecond.
  return std::this_thread::get_id() == self->firstThread_ ? self->StepOfFirst(step) : self->StepOfSecond(step);
}

bool MeetingWriters::StepOfFirst(AtomicWriteStep step) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (step == AtomicWriteStep::Flushed && !firstHeld_) {
    firstHeld_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return secondWaiting_ || secondDone_; });
  }
  return true;
}

bool MeetingWriters::StepOfSecond(AtomicWriteStep step) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (step == AtomicWriteStep::Waiting && !secondWaiting_) {
    secondWaiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return firstDone_; });
  }
  return true;
}

}  // namespace test
