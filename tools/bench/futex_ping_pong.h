#pragma once
// The yardstick of the transfer benchmarks: a bare futex ping-pong between two processes, the
// least a cross-process round trip can cost on this machine. Both benchmarks measure it in the
// same run as their own figure and print the ratio, so that the goals hold as ratios on any
// machine.

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

inline long Futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value) {
  return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op, value, nullptr, nullptr, 0);
}

// A partner process that answers every Exchange(); it inherits the caller's CPU binding and
// ends with the object.
class FutexPingPong {
 public:
  FutexPingPong() {
    void* page = mmap(nullptr, sizeof(std::uint32_t), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
      std::perror("mmap");
      std::exit(1);
    }
    word_ = static_cast<std::atomic<std::uint32_t>*>(page);
    word_->store(0);
    child_ = fork();
    if (child_ == 0) {
      for (;;) {
        std::uint32_t v;
        while ((v = word_->load()) == 0) Futex(word_, FUTEX_WAIT, 0);
        if (v == 2) break;
        word_->store(0);
        Futex(word_, FUTEX_WAKE, 1);
      }
      _exit(0);
    }
  }
  FutexPingPong(const FutexPingPong&) = delete;
  FutexPingPong& operator=(const FutexPingPong&) = delete;
  ~FutexPingPong() {
    word_->store(2);
    Futex(word_, FUTEX_WAKE, 1);
    int status = 0;
    waitpid(child_, &status, 0);
    munmap(word_, sizeof(std::uint32_t));
  }

  void Exchange() {
    word_->store(1);
    Futex(word_, FUTEX_WAKE, 1);
    while (word_->load() == 1) Futex(word_, FUTEX_WAIT, 1);
  }

 private:
  std::atomic<std::uint32_t>* word_;
  pid_t child_;
};

// Median of `n` round trips in microseconds, after a warm-up.
inline double FutexRoundTripMedianUs(std::size_t n) {
  FutexPingPong partner;
  for (std::size_t i = 0; i < std::min<std::size_t>(n / 10, 1000); ++i) partner.Exchange();
  std::vector<double> us;
  us.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    partner.Exchange();
    us.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

}  // namespace bench
