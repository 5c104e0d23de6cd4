#pragma once
// The local time of day and date, behind an interface so that tests fix "now".

#include <memory>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local now as a date serial: whole days since 30.12.1899 plus the time as a fraction.
  virtual double Now() const = 0;
  // Today's day number (the whole part of Now()).
  double Today() const;
};

std::unique_ptr<Clock> MakeSystemClock();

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
