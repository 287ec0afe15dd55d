// The local calendar time of the user's time zone.
#pragma once

#include <ctime>

namespace plat {

struct LocalTime {
    int year = 1970;  // four digits
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int hour = 0, minute = 0, second = 0;
    int millisecond = 0;
};

LocalTime LocalTimeOf(std::time_t when);
// Now, to the millisecond.
LocalTime LocalTimeNow();

}  // namespace plat
