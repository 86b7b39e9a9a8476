// RFC 3339 text of a Time: the form every document and event line of the system uses.
#include <string>

#include "base/quote.h"
#include "base/time.h"

namespace corvane {
namespace {

void appendPadded(std::string& out, int64_t value, int width) {
  if (value < 0) {
    out += '-';
    value = -value;
  }
  const std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the fields of an RFC 3339 text from left to right; each step consumes input only when
// it matches.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool number(size_t width, int& out) {
    if (text_.size() - pos_ < width) return false;
    int value = 0;
    for (size_t i = 0; i < width; ++i) {
      const char c = text_[pos_ + i];
      if (!isDigit(c)) return false;
      value = value * 10 + (c - '0');
    }
    pos_ += width;
    out = value;
    return true;
  }

  bool literal(char c) {
    if (atEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // An upper-case letter, also accepted in lower case ("T" or "t", "Z" or "z").
  bool letter(char upper) { return literal(upper) || literal(static_cast<char>(upper - 'A' + 'a')); }

  // The digits after a decimal point as nanoseconds; returns how many digits there were.
  size_t fraction(int32_t& nanos) {
    size_t count = 0;
    int64_t value = 0;
    for (; !atEnd() && isDigit(text_[pos_]); ++pos_, ++count) {
      if (count < 9) value = value * 10 + (text_[pos_] - '0');
    }
    for (size_t i = count; i < 9; ++i) value *= 10;
    nanos = static_cast<int32_t>(value);
    return count;
  }

  bool atEnd() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The zone: "Z" is UTC, otherwise a sign and hh:mm; false when neither is there.
bool scanOffset(Scanner& s, int& sign, int& hours, int& minutes) {
  sign = 0;
  hours = minutes = 0;
  if (s.letter('Z')) return true;
  if (s.literal('+')) {
    sign = 1;
  } else if (s.literal('-')) {
    sign = -1;
  } else {
    return false;
  }
  return s.number(2, hours) && s.literal(':') && s.number(2, minutes);
}

}  // namespace

std::string formatRFC3339(const Time& t) {
  const CivilTime c = t.civil();
  std::string out;
  appendPadded(out, c.year, 4);
  out += '-';
  appendPadded(out, c.month, 2);
  out += '-';
  appendPadded(out, c.day, 2);
  out += 'T';
  appendPadded(out, c.hour, 2);
  out += ':';
  appendPadded(out, c.minute, 2);
  out += ':';
  appendPadded(out, c.second, 2);
  if (c.nanos != 0) {
    std::string fraction;
    appendPadded(fraction, c.nanos, 9);
    out += '.';
    out += fraction.substr(0, fraction.find_last_not_of('0') + 1);
  }
  const int32_t offset = t.offsetSeconds();
  if (offset == 0) return out + 'Z';
  const int32_t minutes = (offset < 0 ? -offset : offset) / 60;
  out += offset < 0 ? '-' : '+';
  appendPadded(out, minutes / 60, 2);
  out += ':';
  appendPadded(out, minutes % 60, 2);
  return out;
}

Result<Time> parseRFC3339(std::string_view text) {
  auto failure = [text](std::string_view reason) {
    return fail("parsing time " + quote(text) + ": " + std::string(reason), ErrorKind::invalidArgument);
  };
  Scanner s(text);
  CivilTime c;
  int year = 0;
  if (!(s.number(4, year) && s.literal('-') && s.number(2, c.month) && s.literal('-') && s.number(2, c.day) &&
        s.letter('T') && s.number(2, c.hour) && s.literal(':') && s.number(2, c.minute) && s.literal(':') &&
        s.number(2, c.second))) {
    return failure("not in the form YYYY-MM-DDThh:mm:ss");
  }
  c.year = year;
  if (s.literal('.')) {
    const size_t digits = s.fraction(c.nanos);
    if (digits < 1 || digits > 9) return failure("fraction must have 1 to 9 digits");
  }
  int sign = 0, offsetHours = 0, offsetMinutes = 0;
  if (!scanOffset(s, sign, offsetHours, offsetMinutes)) return failure("time zone must be Z or ±hh:mm");
  if (!s.atEnd()) return failure("extra text after the time zone");

  if (c.month < 1 || c.month > 12) return failure("month out of range");
  if (c.hour > 23) return failure("hour out of range");
  if (c.minute > 59) return failure("minute out of range");
  if (c.second > 59) return failure("second out of range");
  if (offsetHours > 23 || offsetMinutes > 59) return failure("time zone offset out of range");
  const int32_t offset = sign * (offsetHours * 3600 + offsetMinutes * 60);
  const Time t = Time::fromCivil(c, offset);
  // A day beyond the month's end would carry into the next month.
  if (c.day < 1 || t.civil().day != c.day) return failure("day out of range");
  return t;
}

}  // namespace corvane
