/*
 * Converts clock time to local calendar fields; LocalTimeNow takes seconds and milliseconds from
 * one clock reading, so they belong together.
 */
#include "platform/localtime.h"

#include <sys/time.h>

namespace plat {

LocalTime LocalTimeOf(std::time_t when) {
    std::tm tm{};
    LocalTime out;
    // On failure the defaults remain: midnight on 1 January 1970.
    if (!localtime_r(&when, &tm)) return out;
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    return out;
}

LocalTime LocalTimeNow() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    LocalTime out = LocalTimeOf(tv.tv_sec);
    out.millisecond = static_cast<int>(tv.tv_usec / 1000);
    return out;
}

}  // namespace plat
