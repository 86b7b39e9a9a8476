/*
 * Finds the latest local instant, at or before a start time, at which a daily time given as "H:mm"
 * or "HH:mm" fell due. It also finds the next whole-hour check after that cycle. latestCycle tries
 * today's date at that time and falls back to the calendar day before, building each instant from
 * a civil date through localFromCivil. nextCheck counts whole hours since the cycle.
 */
#include "unattended/daily_cycle.h"

#include "base/quote.h"
#include "platform/clock.h"

namespace corvane {
namespace {

constexpr int64_t kHourNanos = int64_t{3600} * 1'000'000'000;

struct ClockTime {
  int hour = 0;
  int minute = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

Result<ClockTime> parseDailyTime(std::string_view text) {
  size_t colon = text.find(':');
  std::string_view hours = text.substr(0, colon);
  std::string_view minutes = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  // Accepts "7:05" and "07:05"; rejects "07:5", "705" and "123:00". Text with no colon leaves
  // minutes empty and fails. "24:00" passes the digit check and is rejected by range below.
  bool digits = !hours.empty() && hours.size() <= 2 && minutes.size() == 2 && isDigit(hours[0]) &&
                (hours.size() == 1 || isDigit(hours[1])) && isDigit(minutes[0]) && isDigit(minutes[1]);
  ClockTime parsed;
  if (digits) {
    for (char c : hours) parsed.hour = parsed.hour * 10 + (c - '0');
    parsed.minute = (minutes[0] - '0') * 10 + (minutes[1] - '0');
  }
  if (!digits || parsed.hour > 23 || parsed.minute > 59) {
    return fail("invalid daily time " + quote(text) + ": want HH:mm from 00:00 to 23:59");
  }
  return parsed;
}

Time localAt(int64_t year, int month, int day, ClockTime at) {
  CivilTime civil;
  civil.year = year;
  civil.month = month;
  civil.day = day;
  civil.hour = at.hour;
  civil.minute = at.minute;
  return localFromCivil(civil);
}

}  // namespace

Result<Time> latestCycle(const Time& start, std::string_view dailyTime) {
  auto at = parseDailyTime(dailyTime);
  if (!at) return fail(at.error());
  CivilTime today = toLocal(start).civil();
  Time candidate = localAt(today.year, today.month, today.day, *at);
  if (candidate <= start) return candidate;
  // The day before by the calendar, not 24 hours back: the clocks may have changed since.
  int64_t year = 0;
  int month = 0;
  int day = 0;
  civilFromDays(daysFromCivil(today.year, today.month, today.day) - 1, year, month, day);
  return localAt(year, month, day, *at);
}

Time nextCheck(const Time& cycle, const Time& start) {
  // Truncating division: a cycle at 02:00 and a start at 04:30 give 2 whole hours, so the next
  // check is 05:00. A start of exactly 04:00 also gives 05:00, strictly after the start.
  int64_t wholeHours = start.nanosSince(cycle) / kHourNanos;
  return toLocal(cycle.addSeconds((wholeHours + 1) * 3600));
}

}  // namespace corvane
