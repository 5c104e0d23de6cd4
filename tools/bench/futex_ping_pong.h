#pragma once
// The yardstick of the transfer benchmarks: a bare futex ping-pong between two processes, the
// least a cross-process round trip can cost on this machine. Both benchmarks measure it in the
// same run as their own figure and print the ratio, so that the goals hold as ratios on any
// machine.
//
// The transfer's waits cannot be untimed: a client must read the host-active word at least every
// 200 ms, and a host that clears it need not wake anybody. So both benchmarks also measure the
// same ping-pong with every wait bounded by a 200 ms step, as those waits are. On a virtual
// machine the kernel's timer for a bounded wait is dear (measured here: 8 % of a round trip with
// both processes on one CPU); the difference is a floor that the transfer's protocol sets
// beneath the bare yardstick.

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
#include <ctime>
#include <vector>

namespace bench {

inline long Futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value) {
  return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op, value, nullptr, nullptr, 0);
}

// Waits while `*word == value`; bounded waits end each step after 200 ms (CLOCK_MONOTONIC,
// absolute) and go on waiting, as the transfer's waits do.
inline void FutexWaitWhile(std::atomic<std::uint32_t>* word, std::uint32_t value, bool bounded) {
  while (word->load() == value) {
    if (!bounded) {
      Futex(word, FUTEX_WAIT, value);
      continue;
    }
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += 200'000'000L;
    if (until.tv_nsec >= 1'000'000'000L) {
      until.tv_sec += 1;
      until.tv_nsec -= 1'000'000'000L;
    }
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT_BITSET, value, &until,
            nullptr, FUTEX_BITSET_MATCH_ANY);
  }
}

// A partner process that answers every Exchange(); it inherits the caller's CPU binding and
// ends with the object.
class FutexPingPong {
 public:
  explicit FutexPingPong(bool bounded = false) : bounded_(bounded) {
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
        FutexWaitWhile(word_, 0, bounded_);
        if (word_->load() == 2) break;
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
    FutexWaitWhile(word_, 1, bounded_);
  }

 private:
  bool bounded_;
  std::atomic<std::uint32_t>* word_;
  pid_t child_;
};

// Median of `n` round trips in microseconds, after a warm-up.
inline double FutexRoundTripMedianUs(std::size_t n, bool bounded = false) {
  FutexPingPong partner(bounded);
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
