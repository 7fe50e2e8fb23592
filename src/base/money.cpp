/*
 * Reads, rounds and prints amounts as strings of decimal digits, so that binary fractions do not
 * decide a rounding. Text passes through parseDecimal into a Decimal, rounded brings it to six
 * places, and Money::parse turns those digits into a count of millionths. Output runs the other
 * way: the count becomes a Decimal of scale 6, which moneyRender prints. Doubles join the same
 * path through their shortest round-trip text.
 */
#include "base/money.h"

#include <QLocale>
#include <cmath>

namespace {

// value = (neg ? -1 : 1) * digits * 10^-scale, digits without sign.
struct Decimal {
    bool neg = false;
    QString digits;
    int scale = 0;
};

// Whatever is left unread after the number refuses the whole text: "12元" gives nothing, while ".5"
// and "5." are both read.
std::optional<Decimal> parseDecimal(const QString& input) {
    const QString s = input.trimmed();
    if (s.isEmpty()) return std::nullopt;
    Decimal d;
    qsizetype i = 0;
    if (s[i] == u'-' || s[i] == u'+') {
        d.neg = s[i] == u'-';
        ++i;
    }
    QString intPart, fracPart;
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) intPart += s[i++];
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) fracPart += s[i++];
    }
    if (intPart.isEmpty() && fracPart.isEmpty()) return std::nullopt;
    int exponent = 0;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool ok = false;
        exponent = s.mid(i).toInt(&ok);
        // toInt ignores blanks around a number, so without the second test "1e 5" would pass as
        // 1e5.
        if (!ok || s.mid(i).contains(u' ')) return std::nullopt;
        i = s.size();
    }
    if (i != s.size()) return std::nullopt;
    // Bounds the run of zeros appended below. Finite doubles stay inside it, their exponents lying
    // between about -324 and 308.
    if (std::abs(exponent) > 400) return std::nullopt;
    d.digits = intPart + fracPart;
    // The exponent only moves the decimal point: "1e-3" becomes digits "1" with scale 3, and
    // "1.5e3" becomes "15" with scale -2, which the next step turns into "1500" with scale 0.
    d.scale = int(fracPart.size()) - exponent;
    if (d.scale < 0) {
        d.digits += QString(-d.scale, u'0');
        d.scale = 0;
    }
    // Strip leading zeros but keep one digit.
    qsizetype lead = 0;
    while (lead < d.digits.size() - 1 && d.digits[lead] == u'0') ++lead;
    d.digits = d.digits.mid(lead);
    if (d.digits.isEmpty()) d.digits = QStringLiteral("0");
    return d;
}

// Increments a string of decimal digits by one.
QString incremented(QString digits) {
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] == u'9') {
            digits[i] = u'0';
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
    }
    // All digits were nines: "99" has become "00" and grows to "100". The scale counts from the
    // right, so the extra digit needs no adjustment.
    return u'1' + digits;
}

// Rounds half away from zero to `places` decimals; the result has scale == places.
Decimal rounded(const Decimal& d, int places) {
    Decimal r = d;
    if (d.scale <= places) {
        r.digits += QString(places - d.scale, u'0');
        r.scale = places;
        return r;
    }
    // For 1.005 at two places, "1005" with scale 3 has cut 1 and keepLen 3: "100" is kept, the
    // dropped 5 raises it to "101", and that reads 1.01. The sign is held apart, so -1.005 rounds
    // to -1.01.
    const int cut = d.scale - places;
    const qsizetype keepLen = d.digits.size() - cut;
    QString keep = keepLen > 0 ? d.digits.left(keepLen) : QStringLiteral("0");
    // With keepLen 0 the first digit itself is dropped, so 0.5 rounds to 1 at no places. A
    // negative keepLen means a zero stands in that position, so 0.05 rounds to 0.
    const QChar firstDropped = keepLen >= 0 ? d.digits[keepLen] : u'0';
    if (firstDropped >= u'5') keep = incremented(keep);
    r.digits = keep;
    r.scale = places;
    return r;
}

bool allZero(const QString& digits) {
    for (QChar c : digits)
        if (c != u'0') return false;
    return true;
}

QString moneyRender(const Decimal& d) {
    QString digits = d.digits;
    // Leaves at least one digit before the point: "5" with scale 3 is padded to "0005" and prints
    // as "0.005".
    if (digits.size() <= d.scale) digits = QString(d.scale - digits.size() + 1, u'0') + digits;
    QString out = d.scale > 0 ? digits.left(digits.size() - d.scale) + u'.' + digits.right(d.scale) : digits;
    qsizetype lead = 0;
    while (lead < out.size() - 1 && out[lead] == u'0' && out[lead + 1] != u'.') ++lead;
    out = out.mid(lead);
    if (d.neg && !allZero(d.digits)) out.prepend(u'-');
    return out;
}

QString shortestText(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

std::optional<Money> Money::parse(const QString& text) {
    auto d = parseDecimal(text);
    if (!d) return std::nullopt;
    const Decimal r = rounded(*d, 6);
    // Eighteen digits fit a qint64 whatever their value. The test follows the rounding because a
    // carry can add a digit: 999999999999.9999995 rounds up to nineteen digits and is refused.
    if (r.digits.size() > 18) return std::nullopt;
    bool ok = false;
    const qint64 micros = r.digits.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return Money(d->neg ? -micros : micros);
}

std::optional<Money> Money::fromDouble(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return parse(shortestText(value));
}

std::optional<Money> Money::tryFromYuan(qint64 yuan) {
    try {
        return fromYuan(yuan);
    } catch (const MoneyOverflow&) {
        return std::nullopt;
    }
}

std::optional<Money> Money::tryAdd(Money o) const {
    try {
        return *this + o;
    } catch (const MoneyOverflow&) {
        return std::nullopt;
    }
}

std::optional<Money> Money::trySubtract(Money o) const {
    try {
        return *this - o;
    } catch (const MoneyOverflow&) {
        return std::nullopt;
    }
}

std::optional<Money> Money::fromJson(const Json& value) {
    // Unsigned first: nlohmann reports a non-negative integer as both kinds.
    if (value.is_number_unsigned()) {
        const quint64 yuan = value.get<quint64>();
        // A larger value would turn negative in the cast below.
        if (yuan > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
        return tryFromYuan(qint64(yuan));
    }
    if (value.is_number_integer()) return tryFromYuan(value.get<qint64>());
    if (value.is_number_float()) return fromDouble(value.get<double>());
    if (value.is_string()) return parse(QString::fromStdString(value.get<std::string>()));
    return std::nullopt;
}

Money Money::roundedToCents() const {
    const qint64 unit = 10'000;
    const qint64 magnitude = micros_ < 0 ? -micros_ : micros_;
    // Keeps the addition of half a cent from overflowing. Taking the magnitude is fine because the
    // lowest qint64 is never held.
    if (magnitude > kMaxMicros - unit / 2) throw MoneyOverflow();
    const qint64 roundedMagnitude = (magnitude + unit / 2) / unit * unit;
    return Money(micros_ < 0 ? -roundedMagnitude : roundedMagnitude);
}

QString Money::toDecimalText() const {
    const qint64 magnitude = micros_ < 0 ? -micros_ : micros_;
    Decimal d{micros_ < 0, QString::number(magnitude), 6};
    QString out = moneyRender(d);
    if (out.contains(u'.')) {
        while (out.endsWith(u'0')) out.chop(1);
        if (out.endsWith(u'.')) out.chop(1);
    }
    return out;
}

QString Money::toFixed(int digits) const {
    const qint64 magnitude = micros_ < 0 ? -micros_ : micros_;
    // A clamp to 0..6 matches the six places held. An amount of -0.001 at two digits prints
    // "0.00", since moneyRender drops the minus once all digits are zero.
    return moneyRender(rounded(Decimal{micros_ < 0, QString::number(magnitude), 6}, qBound(0, digits, 6)));
}

double Money::toDouble() const {
    // Below 2^53 the count is exact as a double, and one division rounds the quotient once, to the
    // nearest double: the very value its decimal text reads as, without the text.
    constexpr qint64 kExact = qint64(1) << 53;
    if (micros_ > -kExact && micros_ < kExact) return double(micros_) / double(kMicrosPerYuan);
    // From 2^53 on, converting the count could round once and the division again; reading the text
    // rounds once.
    return toDecimalText().toDouble();
}

Json Money::toJson() const {
    // Whole amounts are written as JSON integers, 12 rather than 12.0.
    if (micros_ % kMicrosPerYuan == 0) return Json(micros_ / kMicrosPerYuan);
    return Json(toDouble());
}

QString formatFixed(double value, int digits) {
    if (!std::isfinite(value)) return shortestText(value);
    // Rounds the digits a person would read: 2.675 gives "2.68" at two places, although the double
    // lies slightly below 2.675.
    auto d = parseDecimal(shortestText(value));
    if (!d) return shortestText(value);
    return moneyRender(rounded(*d, qMax(0, digits)));
}

QString formatFixed(Money value, int digits) {
    return value.toFixed(digits);
}

QString formatYuan(Money value) {
    // The minus sign follows the currency sign: "¥-3.50".
    return QStringLiteral("¥") + formatFixed(value, 2);
}
