#pragma once

#include "base/json_util.h"

#include <QString>
#include <compare>
#include <limits>
#include <optional>
#include <stdexcept>

// An amount that does not fit Money: thrown by the arithmetic operators and the unchecked
// constructors, which never wrap around. The try… forms answer nothing instead.
class MoneyOverflow : public std::overflow_error {
public:
    MoneyOverflow() : std::overflow_error("amount out of range") {}
};

// An exact decimal amount of yuan, held as a count of millionths. Sums, balances and
// comparisons of amounts are done here, never by adding doubles: 100 - 99.995 is exactly 0.005.
// The range is ±kMaxMicros millionths (about ±9.2 × 10^12 yuan); nothing ever wraps around:
// reading refuses a larger amount, and arithmetic that would leave the range throws MoneyOverflow
// (or, in its try… form, answers nothing).
class Money {
public:
    static constexpr qint64 kMicrosPerYuan = 1'000'000;
    static constexpr qint64 kMaxMicros = std::numeric_limits<qint64>::max();

    constexpr Money() = default;
    // Throws MoneyOverflow outside the range (only kMaxMicros + 1 below zero is).
    static constexpr Money fromMicros(qint64 micros) { return Money(checked(micros != kMinWrapped, micros)); }
    static constexpr Money fromYuan(qint64 yuan) { return Money(scaled(yuan, kMicrosPerYuan)); }
    static constexpr Money fromCents(qint64 cents) { return Money(scaled(cents, 10'000)); }
    // Nothing when the amount is outside the range.
    static std::optional<Money> tryFromYuan(qint64 yuan);

    // Decimal text such as "12", "-0.5", "1.005", "1e-3"; blanks around it are allowed.
    // Digits past the sixth decimal round half away from zero. Nothing for anything else, and for
    // an amount of more than twelve integer digits.
    static std::optional<Money> parse(const QString& text);
    // A double through its shortest round-trip decimal text, so 1.005 stays 1.005.
    static std::optional<Money> fromDouble(double value);
    // A JSON number or numeric text; nothing for other values and for amounts outside the range.
    static std::optional<Money> fromJson(const Json& value);

    constexpr qint64 micros() const { return micros_; }
    bool isZero() const { return micros_ == 0; }
    bool isNegative() const { return micros_ < 0; }

    // Rounded to whole cents, half away from zero.
    Money roundedToCents() const;
    Money abs() const { return Money(micros_ < 0 ? -micros_ : micros_); }

    // The shortest exact decimal text ("0.005", "12", "-3.5").
    QString toDecimalText() const;
    // `digits` decimals (0..6), rounded half away from zero.
    QString toFixed(int digits) const;
    // The value as a JSON number (its decimal text read back as the nearest double).
    Json toJson() const;
    double toDouble() const;

    // The sum or difference; nothing when it leaves the range.
    std::optional<Money> tryAdd(Money o) const;
    std::optional<Money> trySubtract(Money o) const;

    // These throw MoneyOverflow when the result leaves the range.
    constexpr Money operator+(Money o) const { return Money(sum(micros_, o.micros_)); }
    constexpr Money operator-(Money o) const { return Money(sum(micros_, -o.micros_)); }
    constexpr Money operator-() const { return Money(-micros_); }
    Money& operator+=(Money o) { return *this = *this + o; }
    Money& operator-=(Money o) { return *this = *this - o; }
    constexpr auto operator<=>(const Money&) const = default;

private:
    // The one qint64 outside the range: its negation does not exist.
    static constexpr qint64 kMinWrapped = std::numeric_limits<qint64>::min();

    static constexpr qint64 checked(bool ok, qint64 value) { return ok ? value : throw MoneyOverflow(); }
    // The overflow check writes `out` before it is read: as two arguments of one call the order
    // would be the compiler's choice, and `out` might be passed still 0.
    static constexpr qint64 scaled(qint64 units, qint64 factor) {
        qint64 out = 0;
        const bool overflowed = __builtin_mul_overflow(units, factor, &out);
        return checked(!overflowed && out != kMinWrapped, out);
    }
    // Both operands are in range, so negating one never overflows.
    static constexpr qint64 sum(qint64 a, qint64 b) {
        qint64 out = 0;
        const bool overflowed = __builtin_add_overflow(a, b, &out);
        return checked(!overflowed && out != kMinWrapped, out);
    }

    constexpr explicit Money(qint64 micros) : micros_(micros) {}
    qint64 micros_ = 0;
};

// The one formatting of numbers shown to users: the value's shortest round-trip decimal text,
// rounded half away from zero to `digits` decimals (1.005 -> "1.01", 2.5 -> "3", -2.5 -> "-3").
// A result that rounds to zero carries no minus sign.
QString formatFixed(double value, int digits);
QString formatFixed(Money value, int digits);
// An amount as shown with its currency sign, two decimals: "¥12.50".
QString formatYuan(Money value);
