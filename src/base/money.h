#pragma once

#include "base/json_util.h"

#include <QString>
#include <compare>
#include <optional>

// An exact decimal amount of yuan, held as a count of millionths. Sums, balances and
// comparisons of amounts are done here, never by adding doubles: 100 - 99.995 is exactly 0.005.
class Money {
public:
    static constexpr qint64 kMicrosPerYuan = 1'000'000;

    constexpr Money() = default;
    static constexpr Money fromMicros(qint64 micros) { return Money(micros); }
    static constexpr Money fromYuan(qint64 yuan) { return Money(yuan * kMicrosPerYuan); }
    static constexpr Money fromCents(qint64 cents) { return Money(cents * 10'000); }

    // Decimal text such as "12", "-0.5", "1.005", "1e-3"; blanks around it are allowed.
    // Digits past the sixth decimal round half away from zero. Nothing for anything else.
    static std::optional<Money> parse(const QString& text);
    // A double through its shortest round-trip decimal text, so 1.005 stays 1.005.
    static std::optional<Money> fromDouble(double value);
    // A JSON number or numeric text; nothing for other values.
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

    constexpr Money operator+(Money o) const { return Money(micros_ + o.micros_); }
    constexpr Money operator-(Money o) const { return Money(micros_ - o.micros_); }
    constexpr Money operator-() const { return Money(-micros_); }
    Money& operator+=(Money o) { micros_ += o.micros_; return *this; }
    Money& operator-=(Money o) { micros_ -= o.micros_; return *this; }
    constexpr auto operator<=>(const Money&) const = default;

private:
    constexpr explicit Money(qint64 micros) : micros_(micros) {}
    qint64 micros_ = 0;
};

// The one formatting of numbers shown to users: the value's shortest round-trip decimal text,
// rounded half away from zero to `digits` decimals (1.005 -> "1.01", 2.5 -> "3", -2.5 -> "-3").
// A result that rounds to zero carries no minus sign.
QString formatFixed(double value, int digits);
QString formatFixed(Money value, int digits);
