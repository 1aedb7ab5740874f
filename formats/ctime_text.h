// The C library's ctime form of a local time ("Thu Dec 31 02:05:00 2026",
// without its line end), in English whatever the program's locale: the
// creation-date lines of the exchange writers' headers.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

inline std::string ctime_text(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char date[64];
  std::snprintf(date, sizeof date, "%s %s %2d %.2d:%.2d:%.2d %d", days[(tm.tm_wday % 7 + 7) % 7],
                months[(tm.tm_mon % 12 + 12) % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                tm.tm_year + 1900);
  return date;
}
