#include "platform/clock.h"

#include <cmath>

namespace platform {

// The whole part of a classic date serial is its day; for serials before 30.12.1899 the
// fraction still counts forward from midnight (-1.25 is 29.12.1899 06:00), so the day is the
// serial truncated toward zero, not its floor.
double Clock::Today() const { return std::trunc(Now()); }

}  // namespace platform
