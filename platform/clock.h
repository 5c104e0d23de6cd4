#pragma once
// The local time of day and date, behind an interface so that tests fix "now". A clock keeps no
// state of its own besides what FixedClock is given.

#include <memory>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local now as a date serial: whole days since 30.12.1899 plus the time as a fraction.
  virtual double Now() const = 0;
  // Today's day number (the whole part of Now()).
  double Today() const;

  // The system clock of this process (created on first use, lives until exit). Safe from
  // several threads.
  static Clock& Default();
};

// A new system clock, for owners that keep their clock in a smart pointer.
std::unique_ptr<Clock> MakeSystemClock();

// Forwards to a target; a test derives from it to shift or stop the time.
class ClockWrapper : public Clock {
 public:
  explicit ClockWrapper(const Clock& target) : target_(target) {}
  double Now() const override { return target_.Now(); }

 protected:
  const Clock& target() const { return target_; }

 private:
  const Clock& target_;
};

// A clock that always returns the serial it was given.
class FixedClock : public Clock {
 public:
  explicit FixedClock(double serial) : serial_(serial) {}
  double Now() const override { return serial_; }
  void Set(double serial) { serial_ = serial; }

 private:
  double serial_;
};

}  // namespace platform
