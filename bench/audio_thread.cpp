/*
 * Runs jobs one at a time on one long-lived thread: Start hands a job over and wakes Loop, which
 * runs it with the mutex released and then wakes Wait; the destructor sets quit_ and joins.
 */
#include "audio_thread.h"

#include <utility>

// thread_ is declared last, so the mutex, condition and flags exist before Loop first locks them.
AudioThread::AudioThread() : thread_([this] { Loop(); }) {}

AudioThread::~AudioThread() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void AudioThread::Start(std::function<void()> job) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    job_ = std::move(job);
    running_ = true;
  }
  changed_.notify_all();
}

void AudioThread::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !running_; });
}

void AudioThread::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return running_ || quit_; });
    if (quit_) {
      return;
    }
    std::function<void()> job = std::move(job_);
    lock.unlock();
    job();
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }
}
