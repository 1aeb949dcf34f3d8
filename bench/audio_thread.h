#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The host's audio thread, one for the whole benchmark as a DAW keeps one for its session, so that
// what the thread itself brings in on its first blocks (its stack's pages) is not counted anew for
// every run. Jobs run there one at a time.
class AudioThread {
 public:
  AudioThread();
  ~AudioThread();
  AudioThread(const AudioThread&) = delete;
  AudioThread& operator=(const AudioThread&) = delete;

  // Starts `job` there; Wait returns once it has run.
  void Start(std::function<void()> job);
  void Wait();

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool running_ = false;
  bool quit_ = false;
  std::thread thread_;
};
