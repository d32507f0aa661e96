/*
 * Reads the system clock as milliseconds since 1970 and splits a reading into date and time
 * fields. The whole days go through CivilFromDays, and the rest of the day gives the hour, minute,
 * second and millisecond.
 */
#include "utc_clock.h"

#include <chrono>

namespace settings {

namespace {

constexpr int64_t kMillisecondsPerDay = 86400000;

// The proleptic Gregorian date of a day counted from 1970-01-01 (H. Hinnant's algorithm).
void CivilFromDays(int64_t days, int64_t* year, int64_t* month, int64_t* day) {
    days += 719468;
    // For negative counts, the subtraction makes the division round down instead of toward zero.
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t dayOfEra = days - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    *day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    *month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    *year = yearOfEra + era * 400 + (*month <= 2);
}

}  // namespace

UtcMilliseconds ReadSystemUtcClock() {
    auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
}

UtcTime UtcTimeFromMilliseconds(UtcMilliseconds sinceEpoch) {
    int64_t days = sinceEpoch / kMillisecondsPerDay;
    int64_t inDay = sinceEpoch % kMillisecondsPerDay;
    // -1 ms first gives day 0 and -1 ms, since division truncates toward zero. The correction
    // makes it day -1 at 86399999 ms, which is 1969-12-31 23:59:59.999.
    if (inDay < 0) {
        inDay += kMillisecondsPerDay;
        days--;
    }
    int64_t year, month, day;
    CivilFromDays(days, &year, &month, &day);
    UtcTime time;
    time.year = static_cast<uint16_t>(year);
    time.month = static_cast<uint16_t>(month);
    time.day = static_cast<uint16_t>(day);
    time.hour = static_cast<uint16_t>(inDay / 3600000);
    time.minute = static_cast<uint16_t>(inDay / 60000 % 60);
    time.second = static_cast<uint16_t>(inDay / 1000 % 60);
    time.millisecond = static_cast<uint16_t>(inDay % 1000);
    return time;
}

}  // namespace settings
