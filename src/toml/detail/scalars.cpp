// Numbers and date-times. Both start with digits (or a sign), so one entry
// point tells them apart by their first few characters.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "toml/detail/cursor.h"

namespace vossik::toml::detail {
namespace {

// Returns -1 for a non-digit or for a digit too large for the radix. For example, `8` gives -1 in
// radix 8, and `f` gives 15 in radix 16.
int digit_value(char c, int radix) {
    int v;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    } else {
        return -1;
    }
    return v < radix ? v : -1;
}

// Digits of one radix with single underscores between them, appended to
// `out` without the underscores.
void read_digits(Cursor& cursor, std::string& out, int radix) {
    // The first character must be a digit, so a leading underscore fails here.
    if (digit_value(cursor.peek(), radix) < 0) cursor.fail_here("expected a digit, found " + describe_char(cursor));
    for (;;) {
        const char c = cursor.peek();
        if (digit_value(c, radix) >= 0) {
            out += c;
            ++cursor.pos;
        } else if (c == '_') {
            // An underscore needs a digit right after it, so `1__2` and `12_` fail.
            if (digit_value(cursor.peek(1), radix) < 0) {
                cursor.fail_here("an underscore in a number must stand between two digits");
            }
            ++cursor.pos;
        } else {
            return;
        }
    }
}

// Accumulates the magnitude in 128 bits. On overflow, it sets `beyond_128_bits` and stores a
// magnitude of 0.
void set_integer(Value& out, bool negative, std::string_view digits, int radix) {
    out.kind = Kind::integer;
    const uint128 max = ~uint128{0};
    uint128 magnitude = 0;
    for (const char c : digits) {
        const auto d = static_cast<unsigned>(digit_value(c, radix));
        // `magnitude * radix + d` fits exactly when `magnitude <= (max - d) / radix`, so this
        // tests for overflow before the multiplication can wrap.
        if (magnitude > (max - d) / static_cast<unsigned>(radix)) {
            out.integer.beyond_128_bits = true;
            break;
        }
        magnitude = magnitude * static_cast<unsigned>(radix) + d;
    }
    out.integer.set_magnitude(out.integer.beyond_128_bits ? 0 : magnitude);
    // Minus zero is stored as non-negative, while a negative value too large for 128 bits keeps
    // its sign.
    out.integer.negative = negative && (magnitude != 0 || out.integer.beyond_128_bits);
}

// `clean` holds sign, digits, an optional fraction and exponent, without
// underscores. The text is plain ASCII, so the conversion does not depend on
// the locale.
void set_float(Value& out, const std::string& clean, std::size_t start, std::size_t end) {
    out.kind = Kind::floating;
    double value = 0;
    const char* first = clean.data();
    // from_chars does not accept a leading `+`.
    if (*first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, clean.data() + clean.size(), value);
    // Success with characters left over means from_chars stopped before the end of the text.
    if (ptr != clean.data() + clean.size() && ec == std::errc{}) {
        fail("malformed floating-point number", start, end);
    }
    // from_chars reports both overflow and underflow this way, so the digits are examined to tell
    // them apart.
    if (ec == std::errc::result_out_of_range) {
        // Out of range means too large or too small: the decimal exponent of
        // the leading significant digit tells which.
        long long exponent = 0;
        long long lead = 0;  // decimal exponent of the leading significant digit, plus one
        std::size_t i = clean[0] == '+' || clean[0] == '-' ? 1 : 0;
        std::size_t point = std::string::npos;
        std::size_t first_nonzero = std::string::npos;
        for (; i < clean.size() && clean[i] != 'e'; ++i) {
            if (clean[i] == '.') {
                point = i;
            } else if (clean[i] != '0' && first_nonzero == std::string::npos) {
                first_nonzero = i;
            }
        }
        const std::size_t int_end = point == std::string::npos ? i : point;
        if (first_nonzero != std::string::npos) {
            // For example, `123.4` gives `int_end` 3 and `first_nonzero` 0, so lead is 3. For
            // `0.004`, the values are 1 and 4, so lead is -(4-1-1) = -2, which is the exponent -3
            // plus one.
            lead = first_nonzero < int_end ? static_cast<long long>(int_end - first_nonzero)
                                           : -static_cast<long long>(first_nonzero - int_end - 1);
        }
        if (i < clean.size()) {
            // Exponent digits: clamp so that absurd lengths cannot overflow.
            const bool negative_exp = clean[i + 1] == '-';
            for (std::size_t k = i + 1; k < clean.size(); ++k) {
                // Once the exponent reaches 10^14 it stops growing, and any further digits are
                // ignored.
                if (is_digit(clean[k]) && exponent < 100000000000000LL) exponent = exponent * 10 + (clean[k] - '0');
            }
            if (negative_exp) exponent = -exponent;
        }
        const bool negative = clean[0] == '-';
        // The value is about 10^(exponent + lead - 1), so a positive sum means it is at least 1
        // and the range error was an overflow. For example, `1e400` gives 401 and becomes
        // infinity, while `1e-400` gives -399 and becomes zero.
        if (first_nonzero != std::string::npos && exponent + lead > 0) {
            value = std::numeric_limits<double>::infinity();
            out.float_overflowed = true;
        } else {
            value = 0.0;
        }
        // Underflow keeps the sign, so `-1e-400` becomes minus zero.
        if (negative) value = -value;
    } else if (ec != std::errc{}) {
        fail("malformed floating-point number", start, end);
    }
    out.floating = value;
}

void read_number(Cursor& cursor, Value& out) {
    const std::size_t start = cursor.pos;
    bool negative = false;
    bool has_sign = false;
    if (cursor.peek() == '+' || cursor.peek() == '-') {
        negative = cursor.peek() == '-';
        has_sign = true;
        ++cursor.pos;
    }
    // A sign may precede `inf` or `nan`, and `-nan` is stored as a negated NaN.
    if (cursor.starts_with("inf") || cursor.starts_with("nan")) {
        const bool inf = cursor.peek() == 'i';
        cursor.pos += 3;
        out.kind = Kind::floating;
        out.floating = inf ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
        if (negative) out.floating = -out.floating;
        return;
    }
    std::string clean;
    // Radix prefixes are read only without a sign. For `-0x1`, the decimal path reads `0`, and the
    // caller then rejects the trailing `x`.
    if (!has_sign && cursor.peek() == '0' && (cursor.peek(1) == 'x' || cursor.peek(1) == 'o' || cursor.peek(1) == 'b')) {
        const int radix = cursor.peek(1) == 'x' ? 16 : cursor.peek(1) == 'o' ? 8 : 2;
        cursor.pos += 2;
        read_digits(cursor, clean, radix);
        set_integer(out, false, clean, radix);
        return;
    }
    if (negative) clean += '-';
    // `int_start` skips the `-`, so the leading-zero test below looks at the first digit.
    const std::size_t int_start = clean.size();
    read_digits(cursor, clean, 10);
    // A single `0` is allowed, and so is `0.5`, but `01` fails.
    if (clean[int_start] == '0' && clean.size() - int_start > 1) {
        fail("leading zeros are not allowed in a number", start, cursor.pos);
    }
    bool is_float = false;
    if (cursor.peek() == '.') {
        ++cursor.pos;
        clean += '.';
        read_digits(cursor, clean, 10);
        is_float = true;
    }
    if (cursor.peek() == 'e' || cursor.peek() == 'E') {
        ++cursor.pos;
        clean += 'e';
        // The exponent's sign is copied, so `1e-3` is passed on as `1e-3`.
        if (cursor.peek() == '+' || cursor.peek() == '-') clean += cursor.text[cursor.pos++];
        read_digits(cursor, clean, 10);
        is_float = true;
    }
    if (is_float) {
        set_float(out, clean, start, cursor.pos);
    } else {
        // The sign travels separately, so only the digits after any `-` are converted.
        set_integer(out, negative, std::string_view(clean).substr(int_start), 10);
    }
}

// Exactly `count` digits as a number.
int read_fixed(Cursor& cursor, int count, const char* what) {
    int v = 0;
    for (int i = 0; i < count; ++i) {
        if (!is_digit(cursor.peek())) cursor.fail_here(std::string("expected two digits for the ") + what);
        v = v * 10 + (cursor.peek() - '0');
        ++cursor.pos;
    }
    return v;
}

void expect(Cursor& cursor, char c, const char* what) {
    if (cursor.peek() != c) cursor.fail_here(std::string("expected `") + c + "` " + what);
    ++cursor.pos;
}

// Gregorian rule: 1900 is not a leap year, but 2000 is.
bool is_leap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Writes `v` as two digits, so it expects values from 0 to 99.
void append2(std::string& out, int v) {
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
}

// HH:MM[:SS[.fraction]], appended as HH:MM:SS[.fraction].
void read_time(Cursor& cursor, std::string& out) {
    // Seconds are optional and default to 0, so `07:30` is written as `07:30:00`. A second of 60
    // is accepted for a leap second.
    const std::size_t start = cursor.pos;
    const int hour = read_fixed(cursor, 2, "hour");
    expect(cursor, ':', "between hour and minute");
    const int minute = read_fixed(cursor, 2, "minute");
    int second = 0;
    std::size_t fraction_begin = 0;
    std::size_t fraction_end = 0;
    if (cursor.peek() == ':') {
        ++cursor.pos;
        second = read_fixed(cursor, 2, "second");
        if (cursor.peek() == '.') {
            ++cursor.pos;
            fraction_begin = cursor.pos;
            while (is_digit(cursor.peek())) ++cursor.pos;
            fraction_end = cursor.pos;
            // A decimal point needs at least one digit after it.
            if (fraction_begin == fraction_end) cursor.fail_here("expected digits after the decimal point of the seconds");
        }
    }
    if (hour > 23 || minute > 59 || second > 60) fail("time out of range", start, cursor.pos);
    append2(out, hour);
    out += ':';
    append2(out, minute);
    out += ':';
    append2(out, second);
    if (fraction_end > fraction_begin) {
        out += '.';
        // The fraction is copied as written, with no rounding or length limit.
        out.append(cursor.text.substr(fraction_begin, fraction_end - fraction_begin));
    }
}

void read_date_time(Cursor& cursor, Value& out) {
    const std::size_t start = cursor.pos;
    const int year = read_fixed(cursor, 4, "year");
    expect(cursor, '-', "between year and month");
    const int month = read_fixed(cursor, 2, "month");
    expect(cursor, '-', "between month and day");
    const int day = read_fixed(cursor, 2, "day");
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February gets a 29th day only in leap years, so `1900-02-29` fails and `2000-02-29` passes.
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && is_leap(year) ? 1 : 0)) {
        fail("date out of range", start, cursor.pos);
    }
    // The date part is copied exactly as written.
    out.text.assign(cursor.text.substr(start, cursor.pos - start));
    const char sep = cursor.peek();
    // A space counts as the separator only when followed by `HH:`, so a date followed by a blank
    // and a comment still ends at the space.
    const bool time_follows = sep == 'T' || sep == 't' ||
                              (sep == ' ' && is_digit(cursor.peek(1)) && is_digit(cursor.peek(2)) && cursor.peek(3) == ':');
    if (!time_follows) {
        out.kind = Kind::local_date;
        return;
    }
    ++cursor.pos;
    // Any accepted separator is written as `T`.
    out.text += 'T';
    read_time(cursor, out.text);
    const char zone = cursor.peek();
    if (zone == 'Z' || zone == 'z') {
        ++cursor.pos;
        // A lowercase `z` is written as `Z`.
        out.text += 'Z';
        out.kind = Kind::offset_date_time;
    } else if (zone == '+' || zone == '-') {
        const std::size_t offset_start = cursor.pos++;
        const int hours = read_fixed(cursor, 2, "offset hours");
        expect(cursor, ':', "in the offset");
        const int minutes = read_fixed(cursor, 2, "offset minutes");
        // Offsets are limited to `23:59` either way.
        if (hours > 23 || minutes > 59) fail("offset out of range", offset_start, cursor.pos);
        out.text += zone;
        append2(out.text, hours);
        out.text += ':';
        append2(out.text, minutes);
        out.kind = Kind::offset_date_time;
    } else {
        out.kind = Kind::local_date_time;
    }
}

}  // namespace

// Chooses the reader by the first five characters. Four digits and `-` start a date, as in
// `1979-05-27`. Two digits and `:` start a local time, as in `07:32`. Anything else, such as
// `1234` or `-5`, is read as a number.
void read_number_or_date(Cursor& cursor, Value& out) {
    const auto d = [&](std::size_t i) { return is_digit(cursor.peek(i)); };
    if (d(0) && d(1) && d(2) && d(3) && cursor.peek(4) == '-') {
        read_date_time(cursor, out);
    } else if (d(0) && d(1) && cursor.peek(2) == ':') {
        out.kind = Kind::local_time;
        read_time(cursor, out.text);
    } else {
        read_number(cursor, out);
    }
}

}  // namespace vossik::toml::detail
