#include "service/ai/ai_sentence.h"

#include "base/ledger_categories.h"

#include <QRegularExpression>

namespace {

const QString kNumber = QStringLiteral("([0-9]{1,4}|[零〇一二两三四五六七八九十]{1,3})");
// After a month (5月1号车险, 11月30日游戏) 号 and 日 always end a day.
const QString kMonthDayMark = QStringLiteral("[号日]");
// 号 and 日 after a bare number that name no day: 3号线, 2号楼, 8号床, 5日元, 3日游 (but 8号口红,
// 8号车险 and 8号游戏 are days before an item).
const QString kDayMark = QStringLiteral(
    "(?:号(?!线|楼|门|床|房|位|窗|口(?!红)|店|馆|院|机|柜|厅|桌|码|球|车(?!险|费)|包)|日(?!元|币|游(?!戏)))");

int digitOf(QChar c) {
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    if (c == u'两') return 2;
    if (c == u'〇') return 0;
    return int(digits.indexOf(c));
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isHan(QChar c) {
    return c.unicode() >= 0x3400 && c.unicode() <= 0x9fff;
}

// A number written in figures or as a small Chinese numeral.
std::optional<int> numberValue(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok) return value;
    const std::optional<qint64> chinese = aiChineseNumber(text);
    if (!chinese || *chinese > 100000) return std::nullopt;
    return int(*chinese);
}

// One number as written: figures (2,000 and 35.5 included), Chinese digits and the units 十, 百, 千,
// 万, 亿 (k and w after a figure), in any mix people type: 八百, 三千五, 1.5万, 3千5, 2w, 一百零五.
struct NumberRun {
    qsizetype end = 0;
    qint64 micros = 0;  // Money::kMaxMicros when past what Money holds
    bool figures = false;
    qint64 largestUnit = 1;
};

// The millionths of a figure such as "1000000000000" or "35.5": whole yuan of any length (held at
// Money's bound plus one, so a figure past it stays past it), decimals past the sixth rounded half
// away from zero, as Money reads them.
__int128 figureMicros(const QString& figure) {
    const __int128 past = __int128(Money::kMaxMicros) + 1;
    const qsizetype point = figure.indexOf(u'.');
    const QString whole = point < 0 ? figure : figure.left(point);
    const QString decimals = point < 0 ? QString() : figure.mid(point + 1);
    __int128 micros = 0;
    for (QChar c : whole) micros = std::min(past, micros * 10 + (c.unicode() - u'0') * Money::kMicrosPerYuan);
    __int128 fraction = 0;
    for (qsizetype i = 0; i < 6; ++i)
        fraction = fraction * 10 + (i < decimals.size() ? decimals.at(i).unicode() - u'0' : 0);
    if (decimals.size() > 6 && decimals.at(6) >= u'5') ++fraction;
    return std::min(past, micros + fraction);
}

bool itemWordsBefore(const QString& text, qsizetype at);

// The unit at `at` of the number that starts at `from`; 0 for none. k and w count only right after
// a figure and not as the head of a word in letters (3kg), nor of one in characters unless an item's
// words stand before the number (买4K电视, but 房租3k水电2百).
qint64 unitAt(const QString& text, qsizetype at, bool afterFigure, qsizetype from = -1) {
    switch (text.at(at).unicode()) {
        case u'十':
            return 10;
        case u'百':
            return 100;
        case u'千':
            return 1000;
        case u'万':
        case u'萬':
            return 10000;
        case u'亿':
        case u'億':
            return 100000000;
        case u'k':
        case u'K':
        case u'w':
        case u'W': {
            if (!afterFigure) return 0;
            if (at + 1 < text.size()) {
                const QChar next = text.at(at + 1);
                if (isAsciiLetter(next)) return 0;
                if (isHan(next) && next != u'元' && next != u'块' && (from < 0 || !itemWordsBefore(text, from)))
                    return 0;
            }
            const QChar c = text.at(at).toLower();
            return c == u'k' ? 1000 : 10000;
        }
        default:
            return 0;
    }
}

// The number that starts at `from`; nothing when none does. The value is counted in a wide integer
// and held at Money's bound, so no text can wrap it.
std::optional<NumberRun> readNumber(const QString& text, qsizetype from) {
    using Wide = __int128;
    const Wide cap = Money::kMaxMicros;
    const auto held = [](Wide v) { return v > Wide(Money::kMaxMicros) ? Wide(Money::kMaxMicros) + 1 : v; };
    const qsizetype n = text.size();
    Wide above = 0;  // the groups of 亿 done
    Wide tenThousands = 0;
    Wide section = 0;
    Wide number = 0;
    qint64 lastUnit = 1;
    bool pending = false;  // `number` is a digit not yet taken by a unit
    bool single = false;   // it is one digit (两千三, 3千5: a digit one place below the unit)
    bool afterUnit = false;
    bool afterZero = false;
    bool lastFigure = false;
    enum class Last { nothing, digit, unit } last = Last::nothing;
    NumberRun run;
    qsizetype i = from;
    while (i < n) {
        const QChar c = text.at(i);
        if (isAsciiDigit(c)) {
            if (last == Last::digit) break;
            qsizetype j = i;
            while (j < n && isAsciiDigit(text.at(j))) ++j;
            QString figure = text.mid(i, j - i);
            // 2,000 and 1,234,567: groups of three after one to three figures.
            if (j - i <= 3) {
                while (j + 3 < n && text.at(j) == u',' && isAsciiDigit(text.at(j + 1)) &&
                       isAsciiDigit(text.at(j + 2)) && isAsciiDigit(text.at(j + 3)) &&
                       (j + 4 >= n || !isAsciiDigit(text.at(j + 4)))) {
                    figure += text.mid(j + 1, 3);
                    j += 4;
                }
            }
            if (j + 1 < n && text.at(j) == u'.' && isAsciiDigit(text.at(j + 1))) {
                qsizetype k = j + 1;
                while (k < n && isAsciiDigit(text.at(k))) ++k;
                figure += text.mid(j, k - j);
                j = k;
            }
            number = figureMicros(figure);
            single = figure.size() == 1;
            pending = true;
            afterZero = false;
            lastFigure = true;
            last = Last::digit;
            run.figures = true;
            i = j;
            continue;
        }
        if (const int digit = digitOf(c); digit >= 0) {
            // 一二三 is no number; the 五 of 一百零五 is.
            if (last == Last::digit && !afterZero) break;
            if (digit == 0) {
                afterZero = true;
                afterUnit = false;
                pending = false;
                number = 0;
            } else {
                number = Wide(digit) * Money::kMicrosPerYuan;
                pending = true;
                single = true;
                afterZero = false;
            }
            lastFigure = false;
            last = Last::digit;
            ++i;
            continue;
        }
        const qint64 unit = unitAt(text, i, last == Last::digit && lastFigure, from);
        if (unit == 0) break;
        // A number starts with a digit or 十; a unit follows a digit, or 万 and 亿 a smaller unit
        // (三千万).
        if (last == Last::nothing && unit != 10) break;
        if (last == Last::unit && (unit < 10000 || unit <= lastUnit)) break;
        if (unit == 10 && !pending && number == 0) number = Money::kMicrosPerYuan;  // 十五, 一百十
        if (unit == 100000000) {
            above = held((above + tenThousands + section + number) * unit);
            tenThousands = 0;
            section = 0;
        } else if (unit == 10000) {
            tenThousands = held(tenThousands + (section + number) * unit);
            section = 0;
        } else {
            section = held(section + number * unit);
        }
        number = 0;
        pending = false;
        afterUnit = true;
        afterZero = false;
        lastFigure = false;
        lastUnit = unit;
        run.largestUnit = std::max(run.largestUnit, unit);
        last = Last::unit;
        ++i;
    }
    if (last == Last::nothing) return std::nullopt;
    if (pending && afterUnit && single && lastUnit >= 100) number = number * (lastUnit / 10);
    const Wide total = held(above + tenThousands + section + number);
    run.micros = total > cap ? qint64(cap) : qint64(total);
    run.end = i;
    return run;
}

// Digits the readers cannot take as a figure: superscripts, circled and fractional numbers, digits
// outside the Basic Multilingual Plane. The width of the one at `at` (1 or 2), else 0.
int unreadableNumberAt(const QString& text, qsizetype at) {
    if (at < 0 || at >= text.size()) return 0;
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
        const char32_t code = QChar::surrogateToUcs4(c, text.at(at + 1));
        const QChar::Category category = QChar::category(code);
        return category == QChar::Number_DecimalDigit || category == QChar::Number_Letter ||
                       category == QChar::Number_Other
                   ? 2
                   : 0;
    }
    if (c.isLowSurrogate() && at > 0 && text.at(at - 1).isHighSurrogate())
        return unreadableNumberAt(text, at - 1) == 2 ? 2 : 0;
    if (isAsciiDigit(c) || digitOf(c) >= 0) return 0;
    return c.isNumber() ? 1 : 0;
}

bool isCountingWord(QChar c) {
    static const QString words = QStringLiteral(
        "杯个份只件斤瓶盒次张本人位天月日号点岁年周楼层箱包袋支条台辆折克米度顿趟套双副把对根串碗盘"
        "罐听片颗粒朵束节期集局圈站线届级寸分秒步倍遍页针小");
    return words.contains(c);
}

// True when an item's word begins at `at` although its first character counts or names (35分红,
// 20年终奖, 35AI工具, 12天猫): a category name of any ledger, or a word of this list.
bool itemWordAt(const QString& text, qsizetype at) {
    static const QStringList words = [] {
        QStringList list{QStringLiteral("分红"),   QStringLiteral("份子钱"), QStringLiteral("天猫"),
                         QStringLiteral("年终奖"), QStringLiteral("年费"),   QStringLiteral("月饼"),
                         QStringLiteral("月卡"),   QStringLiteral("月租"),   QStringLiteral("月票"),
                         QStringLiteral("支付宝"), QStringLiteral("包子"),   QStringLiteral("盒饭"),
                         QStringLiteral("副业"),   QStringLiteral("日用"),   QStringLiteral("个税"),
                         QStringLiteral("次卡"),   QStringLiteral("件套")};
        for (bool isBusiness : {false, true})
            for (bool isExpense : {false, true})
                for (const LedgerCategory& c : presetCategories(isBusiness, isExpense))
                    if (c.name.size() >= 2) list.append(c.name.toString());
        return list;
    }();
    for (const QString& word : words)
        if (text.mid(at, word.size()) == word) return true;
    return false;
}

bool standsAlone(const QString& text, qsizetype end) {
    if (end >= text.size()) return true;
    const QChar c = text.at(end);
    return c.isSpace() || c.isPunct() || c.isSymbol() || c.unicode() < 0x80;
}

// A word that joins the next item to this one (打车三十五和午饭二十, 三十还有奶茶十五).
bool joinerAt(const QString& text, qsizetype at) {
    static const QStringList joiners{QStringLiteral("和"),   QStringLiteral("跟"),   QStringLiteral("还有"),
                                     QStringLiteral("另外"), QStringLiteral("以及"), QStringLiteral("然后"),
                                     QStringLiteral("加上"), QStringLiteral("又"),   QStringLiteral("再")};
    for (const QString& word : joiners)
        if (text.mid(at, word.size()) == word) return true;
    return false;
}

// The word of `words` that `text` holds at `at` (ASCII words whole and in any case); its length,
// else 0.
qsizetype wordAt(const QString& text, qsizetype at, const QStringList& words) {
    for (const QString& word : words) {
        if (text.mid(at, word.size()).compare(word, Qt::CaseInsensitive) != 0) continue;
        const bool letters = isAsciiLetter(word.back());
        if (letters && at + word.size() < text.size() && isAsciiLetter(text.at(at + word.size()))) continue;
        return word.size();
    }
    return 0;
}

// The word of `words` that ends at `end`; its length, else 0.
qsizetype wordBefore(const QString& text, qsizetype end, const QStringList& words) {
    for (const QString& word : words) {
        const qsizetype at = end - word.size();
        if (at < 0 || text.mid(at, word.size()).compare(word, Qt::CaseInsensitive) != 0) continue;
        if (isAsciiLetter(word.front()) && at > 0 && isAsciiLetter(text.at(at - 1))) continue;
        return word.size();
    }
    return 0;
}

// Longer words first, so 美元 is never read as 元.
const QStringList& foreignAfter() {
    static const QStringList words{
        QStringLiteral("新加坡元"), QStringLiteral("澳门币"), QStringLiteral("新台币"),
        QStringLiteral("越南盾"),   QStringLiteral("美元"),   QStringLiteral("美金"),
        QStringLiteral("美刀"),     QStringLiteral("美分"),   QStringLiteral("欧元"),
        QStringLiteral("日元"),     QStringLiteral("日币"),   QStringLiteral("英镑"),
        QStringLiteral("港币"),     QStringLiteral("港元"),   QStringLiteral("港纸"),
        QStringLiteral("澳元"),     QStringLiteral("澳币"),   QStringLiteral("加元"),
        QStringLiteral("加币"),     QStringLiteral("韩元"),   QStringLiteral("韩币"),
        QStringLiteral("卢布"),     QStringLiteral("泰铢"),   QStringLiteral("台币"),
        QStringLiteral("新币"),     QStringLiteral("瑞郎"),   QStringLiteral("法郎"),
        QStringLiteral("比索"),     QStringLiteral("卢比"),   QStringLiteral("里拉"),
        QStringLiteral("马币"),     QStringLiteral("令吉"),   QStringLiteral("刀"),
        QStringLiteral("欧"),       QStringLiteral("镑"),     QStringLiteral("円"),
        QStringLiteral("dollars"),  QStringLiteral("dollar"), QStringLiteral("bucks"),
        QStringLiteral("buck"),     QStringLiteral("euros"),  QStringLiteral("euro"),
        QStringLiteral("pounds"),   QStringLiteral("pound"),  QStringLiteral("yen"),
        QStringLiteral("usd"),      QStringLiteral("eur"),    QStringLiteral("jpy"),
        QStringLiteral("gbp"),      QStringLiteral("hkd"),    QStringLiteral("aud"),
        QStringLiteral("cad"),      QStringLiteral("krw"),    QStringLiteral("sgd"),
        QStringLiteral("twd")};
    return words;
}

const QStringList& foreignBefore() {
    static const QStringList words{
        QStringLiteral("usd"), QStringLiteral("eur"), QStringLiteral("jpy"), QStringLiteral("gbp"),
        QStringLiteral("hkd"), QStringLiteral("aud"), QStringLiteral("cad"), QStringLiteral("krw"),
        QStringLiteral("sgd"), QStringLiteral("twd"), QStringLiteral("$"),   QStringLiteral("＄"),
        QStringLiteral("€"),   QStringLiteral("£"),   QStringLiteral("￡"),  QStringLiteral("₩"),
        QStringLiteral("₽"), QStringLiteral("฿"),   QStringLiteral("₹")};
    return words;
}

// A small digit at `at` as the tenths or hundredths of 35块5, 两块五, 5毛5: one figure or one Chinese
// digit, not the head of a longer number nor a count (35元2杯); -1 for none.
int smallDigitAt(const QString& text, qsizetype at) {
    if (at >= text.size()) return -1;
    const QChar c = text.at(at);
    int digit = -1;
    if (isAsciiDigit(c))
        digit = c.unicode() - u'0';
    else if (digitOf(c) >= 0 && c != u'零' && c != u'〇')
        digit = digitOf(c);
    if (digit < 0) return -1;
    if (at + 1 < text.size()) {
        const QChar next = text.at(at + 1);
        if (isAsciiDigit(next) || digitOf(next) >= 0 || unitAt(text, at + 1, false) > 0 ||
            (isCountingWord(next) && next != u'分'))
            return -1;
    }
    return digit;
}

// True when words of an item stand right before `at` in its clause (水果12块), not only a verb of
// buying or a joining word (买了3块饼干, 还有一块蛋糕).
bool itemWordsBefore(const QString& text, qsizetype at) {
    qsizetype from = at;
    // The 七 of 七八块 is part of the amount.
    while (from > 0 && (text.at(from - 1).isSpace() || digitOf(text.at(from - 1)) > 0)) --from;
    qsizetype begin = from;
    while (begin > 0 && isHan(text.at(begin - 1)) && digitOf(text.at(begin - 1)) < 0) --begin;
    QString words = text.mid(begin, from - begin);
    static const QStringList verbs{
        QStringLiteral("还有"), QStringLiteral("另外"), QStringLiteral("买了"), QStringLiteral("吃了"),
        QStringLiteral("拿了"), QStringLiteral("要了"), QStringLiteral("点了"), QStringLiteral("来了"),
        QStringLiteral("称了"), QStringLiteral("切了"), QStringLiteral("买"),   QStringLiteral("了"),
        QStringLiteral("又"),   QStringLiteral("还"),   QStringLiteral("和"),   QStringLiteral("再"),
        QStringLiteral("跟")};
    for (bool changed = true; changed && !words.isEmpty();) {
        changed = false;
        for (const QString& verb : verbs) {
            if (words.endsWith(verb)) {
                words.chop(verb.size());
                changed = true;
            }
        }
    }
    return !words.isEmpty();
}

// True when a figure or a Chinese numeral comes after `at`: the price of the pieces counted before.
bool numberFollows(const QString& text, qsizetype at) {
    for (qsizetype i = at; i < text.size(); ++i)
        if (isAsciiDigit(text.at(i)) || digitOf(text.at(i)) > 0 || text.at(i) == u'十') return true;
    return false;
}

// The amount whose number `run` starts at `start`, with its sign, unit, roughness or currency
// around it; nothing when the number is no amount (a count, a percentage, part of a name).
std::optional<AiAmountMatch> amountAt(const QString& text, qsizetype start, const NumberRun& run) {
    const qsizetype n = text.size();
    const bool figures = isAsciiDigit(text.at(start));
    qsizetype from = start;
    qsizetype end = run.end;
    AiAmountKind kind = AiAmountKind::sure;
    bool yuan = false;

    // Before it: ¥ (or RMB, 人民币) or another currency's sign or code; nothing of a name (iPhone15,
    // 第一, 3.5.6).
    qsizetype before = start;
    while (before > 0 && text.at(before - 1).isSpace()) --before;
    static const QStringList yuanBefore{QStringLiteral("¥"), QStringLiteral("￥"), QStringLiteral("rmb"),
                                        QStringLiteral("cny"), QStringLiteral("人民币")};
    if (const qsizetype length = wordBefore(text, before, yuanBefore)) {
        yuan = true;
        from = before - length;
    } else if (const qsizetype foreign = wordBefore(text, before, foreignBefore())) {
        kind = AiAmountKind::foreign;
        from = before - foreign;
        while (from > 0 && isAsciiLetter(text.at(from - 1))) --from;  // US$, HK$
    } else if (start > 0) {
        const QChar previous = text.at(start - 1);
        if (figures && (isAsciiLetter(previous) || previous == u'.' || previous == u',')) return std::nullopt;
        if (!figures && previous == u'第') return std::nullopt;
    }
    if (const int width = unreadableNumberAt(text, start - 1)) {
        kind = kind == AiAmountKind::foreign ? kind : AiAmountKind::rough;
        from = std::min(from, start - width);
    }

    // 35。5: an input method's full stop where a point was meant leaves the sum unsure.
    if (figures && end + 1 < n && (text.at(end) == u'。' || text.at(end) == u'·') &&
        isAsciiDigit(text.at(end - 1)) && isAsciiDigit(text.at(end + 1))) {
        if (const std::optional<NumberRun> rest = readNumber(text, end + 1)) {
            end = rest->end;
            if (kind == AiAmountKind::sure) kind = AiAmountKind::rough;
        }
    }
    if (const int width = unreadableNumberAt(text, end)) {
        end += width;
        if (kind == AiAmountKind::sure) kind = AiAmountKind::rough;
    }
    if (end < n && (text.at(end) == u'%' || text.at(end) == u'％')) return std::nullopt;
    // 20多, 一百来, 30余: about so much.
    static const QString roughly = QStringLiteral("多来余几");
    if (end < n && roughly.contains(text.at(end))) {
        ++end;
        if (kind == AiAmountKind::sure) kind = AiAmountKind::rough;
    }

    qsizetype after = end;
    while (after < n && text.at(after).isSpace()) ++after;
    Money amount = Money::fromMicros(run.micros);
    bool unit = false;
    static const QStringList yuanUnits{
        QStringLiteral("块钱"), QStringLiteral("毛钱"), QStringLiteral("人民币"), QStringLiteral("元"),
        QStringLiteral("块"),   QStringLiteral("圆"),   QStringLiteral("毛"),     QStringLiteral("角"),
        QStringLiteral("rmb"),  QStringLiteral("cny")};
    if (const qsizetype foreign = wordAt(text, after, foreignAfter())) {
        kind = AiAmountKind::foreign;
        end = after + foreign;
        unit = true;
    } else if (const qsizetype length = wordAt(text, after, yuanUnits)) {
        const QString word = text.mid(after, length);
        end = after + length;
        unit = true;
        // 一块蛋糕 十八: 块 before a noun counts pieces when it begins its item and the price
        // follows; after an item's words (水果12块快递8) or before a particle (20块吧, 30块的) or its
        // tenths (两块五) it is money.
        static const QString afterMoney = QStringLiteral("的多钱吧呢啊呀哦嘛了左上和与及还又就都也整");
        if (word == u"块" && end < n && isHan(text.at(end)) && !afterMoney.contains(text.at(end)) &&
            smallDigitAt(text, end) < 0 && !itemWordsBefore(text, from) && numberFollows(text, end))
            return std::nullopt;
        const bool tenths = word.startsWith(u'毛') || word == u"角";
        if (tenths) amount = Money::fromMicros(run.micros / 10);
        // 35块5, 3块5毛2, 两块五, 5毛5: the digits after a one-character unit are its tenths and
        // hundredths.
        const auto add = [&](int digit, qint64 micros) {
            amount = amount.tryAdd(Money::fromMicros(digit * micros)).value_or(amount);
        };
        if (length == 1) {
            qsizetype next = end;
            int digit = smallDigitAt(text, next);
            if (digit >= 0 && !tenths) {
                add(digit, 100000);
                end = ++next;
                const bool mao = next < n && (text.at(next) == u'毛' || text.at(next) == u'角');
                if (mao) end = ++next;
                digit = mao ? smallDigitAt(text, next) : -1;
            }
            if (digit >= 0) {
                add(digit, 10000);
                ++next;
                if (next < n && text.at(next) == u'分') ++next;
                end = next;
            }
        }
        if (end < n && text.at(end) == u'多' && kind == AiAmountKind::sure) {
            ++end;
            kind = AiAmountKind::rough;
        }
    }
    if (!unit && !yuan && kind != AiAmountKind::foreign) {
        // Without a money word a figure right before a counting word (2杯, 3千步) is a count, a
        // figure before letters (5G, 100M) a name; a Chinese numeral must stand alone (一杯, 统一
        // are words), unless it is a large one such as 两千 or 三万五.
        if (end < n && isCountingWord(text.at(end)) && !itemWordAt(text, end)) return std::nullopt;
        if (figures && end < n && isAsciiLetter(text.at(end)) && !itemWordAt(text, end)) return std::nullopt;
        // Twenty and more (三十五) before other words is a sum too, and so is any numeral before a
        // joining word; 十一 before 假期 is the holiday.
        static const QString holiday = QStringLiteral("假期长黄节");
        const bool tens = run.largestUnit == 10 && end - start >= 2 && end < n && !holiday.contains(text.at(end));
        if (!run.figures && run.largestUnit < 100 && !standsAlone(text, end) && !tens && !joinerAt(text, end))
            return std::nullopt;
    }
    return AiAmountMatch{amount, {from, end - from}, kind};
}

// Candidates of day words before the outermost are kept.
struct Candidate {
    QDate date;
    AiSpan span;
    // The words name a month and a day of the calendar's ranges, yet no such day (2月30号).
    bool missing = false;
};

// A candidate for a month and day: one that does not exist is kept as missing when both lie in the
// calendar's ranges (2月30号, 4月31号), so it is told apart from words that name no day (32号).
Candidate dayOf(QDate date, int month, int day, AiSpan span) {
    return {date, span, !date.isValid() && month >= 1 && month <= 12 && day >= 1 && day <= 31};
}

AiSpan spanOf(const QRegularExpressionMatch& match) {
    return {match.capturedStart(0), match.capturedLength(0)};
}

// The matches in order with none overlapping: the earliest wins, the longer one at one place; a
// match that overlaps one taken is part of it (the 5日 of 3月5日, the 下午 of 下午3点).
template <typename Match>
QList<Match> outermost(QList<Match> found) {
    std::sort(found.begin(), found.end(), [](const Match& a, const Match& b) {
        return a.span.start != b.span.start ? a.span.start < b.span.start : a.span.length > b.span.length;
    });
    QList<Match> kept;
    qsizetype taken = 0;
    for (const Match& match : found) {
        if (match.span.start < taken) continue;
        taken = match.span.end();
        kept.append(match);
    }
    return kept;
}

// A date from a month and day of the year before `today`'s when it would lie after today.
QDate notAfter(QDate today, int month, int day) {
    QDate date(today.year(), month, day);
    if (date.isValid() && date > today) date = QDate(today.year() - 1, month, day);
    return date;
}

QString bounded(const QString& text) {
    return aiFoldDigits(text.size() > kAiMaxReadChars ? text.left(kAiMaxReadChars) : text);
}

bool isNightWord(const QString& word) {
    return word == u"晚上" || word == u"夜里" || word == u"夜间" || word == u"深夜" || word == u"半夜" ||
           word == u"凌晨" || word.endsWith(u'晚');
}

// The hour of "N点" after a period word; -1 for none.
int hourOf(const QString& word, int hour) {
    if (hour < 0 || hour > 24) return -1;
    if (hour == 24) return 0;
    // Twelve at night is the start of the day named, twelve at noon is noon.
    if (hour == 12) return isNightWord(word) ? 0 : 12;
    if (word == u"凌晨" || word == u"半夜") return hour;
    if ((word == u"夜里" || word == u"夜间" || word == u"深夜") && hour <= 5) return hour;
    if (word == u"中午" && hour <= 5) return hour + 12;
    if ((word == u"下午" || word == u"傍晚" || isNightWord(word)) && hour >= 1 && hour <= 11)
        return hour + 12;
    return hour;
}

QTime periodDefault(const QString& word) {
    if (word == u"中午") return QTime(12, 0);
    if (word == u"下午") return QTime(15, 0);
    if (word == u"傍晚") return QTime(18, 0);
    if (word == u"凌晨" || word == u"半夜") return QTime(0, 0);
    if (word == u"夜里" || word == u"夜间" || word == u"深夜") return QTime(23, 0);
    if (word == u"晚上" || word.endsWith(u'晚')) return QTime(19, 0);
    return QTime(8, 0);
}

}  // namespace

QString aiFoldDigits(QString text) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) continue;
        if (u == u'．' || u == u'﹒')
            c = u'.';
        else if (c.category() == QChar::Number_DecimalDigit)
            c = QChar(u'0' + c.digitValue());
    }
    return text;
}

std::optional<qint64> aiChineseNumber(const QString& whole) {
    const QString text = aiFoldDigits(whole);
    const std::optional<NumberRun> run = readNumber(text, 0);
    if (!run || run->end != text.size() || run->micros % Money::kMicrosPerYuan != 0) return std::nullopt;
    return run->micros / Money::kMicrosPerYuan;
}

namespace {

// Every day word of the text, outermost first, those that name no day included.
QList<Candidate> dayCandidates(const QString& whole, QDate today) {
    const QString text = bounded(whole);
    QList<Candidate> candidates;
    static const QRegularExpression full(QStringLiteral(
        "(?<![0-9])([0-9]{4})[-/.／－年]([0-9]{1,2})[-/.／－月]([0-9]{1,2})(?![0-9])(?:[日号])?"));
    for (auto it = full.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const int month = match.captured(2).toInt();
        const int day = match.captured(3).toInt();
        candidates.append(dayOf(QDate(match.captured(1).toInt(), month, day), month, day, spanOf(match)));
    }
    // 去年3月5号, 今年5月1号, 前年12月3号: a year word with a month and day.
    static const QRegularExpression yearWord(QStringLiteral("(大前年|前年|去年|今年|明年|后年)的?\\s*") +
                                             kNumber + QStringLiteral("\\s*月\\s*") + kNumber +
                                             QStringLiteral("\\s*") + kMonthDayMark);
    for (auto it = yearWord.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString word = match.captured(1);
        const int offset = word == u"大前年" ? -3
                           : word == u"前年" ? -2
                           : word == u"去年" ? -1
                           : word == u"明年" ? 1
                           : word == u"后年" ? 2
                                             : 0;
        const int month = numberValue(match.captured(2)).value_or(0);
        const int day = numberValue(match.captured(3)).value_or(0);
        candidates.append(dayOf(QDate(today.year() + offset, month, day), month, day, spanOf(match)));
    }
    static const QRegularExpression otherMonth(QStringLiteral("([上下])个?月的?\\s*") + kNumber +
                                               QStringLiteral("\\s*") + kMonthDayMark);
    for (auto it = otherMonth.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QDate month = today.addMonths(match.captured(1) == u"上" ? -1 : 1);
        const int day = numberValue(match.captured(2)).value_or(0);
        candidates.append(
            dayOf(QDate(month.year(), month.month(), day), month.month(), day, spanOf(match)));
    }
    // 这个月28号 is this month's 28th even after today (a day ahead); a day this month does not have
    // lies ahead too, so it reads as the first of the next month.
    static const QRegularExpression thisMonth(QStringLiteral("(?:这个?|本|当)月的?\\s*") + kNumber +
                                              QStringLiteral("\\s*") + kMonthDayMark);
    for (auto it = thisMonth.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const int day = numberValue(match.captured(1)).value_or(0);
        QDate date(today.year(), today.month(), day);
        if (!date.isValid() && day > today.daysInMonth() && day <= 31)
            date = QDate(today.year(), today.month(), 1).addMonths(1);
        candidates.append({date, spanOf(match)});
    }
    static const QRegularExpression monthDay(kNumber + QStringLiteral("\\s*月\\s*") + kNumber +
                                             QStringLiteral("\\s*") + kMonthDayMark);
    for (auto it = monthDay.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const int month = numberValue(match.captured(1)).value_or(0);
        const int day = numberValue(match.captured(2)).value_or(0);
        // A later day of this month is ahead; a later month is last year's.
        candidates.append(dayOf(
            month == today.month() ? QDate(today.year(), month, day) : notAfter(today, month, day), month, day,
            spanOf(match)));
    }
    static const QRegularExpression dayOnly(kNumber + QStringLiteral("\\s*") + kDayMark);
    for (auto it = dayOnly.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const int day = numberValue(match.captured(1)).value_or(0);
        QDate month = today;
        if (QDate(today.year(), today.month(), day) > today) month = today.addMonths(-1);
        candidates.append(
            dayOf(QDate(month.year(), month.month(), day), month.month(), day, spanOf(match)));
    }
    static const QRegularExpression relative(QStringLiteral(
        "大前天|大前儿个?|前天|前儿个?|昨天|昨日|昨儿个?|今天|今日|今儿个?|大后天|后天|后儿个?|明天|明日|"
        "明儿个?|今晚|今早|昨晚|昨早|前晚|明晚|明早"));
    for (auto it = relative.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString word = match.captured(0);
        int offset = 0;
        if (word.startsWith(QStringLiteral("大前")))
            offset = -3;
        else if (word.startsWith(u'前'))
            offset = -2;
        else if (word.startsWith(u'昨'))
            offset = -1;
        else if (word.startsWith(QStringLiteral("大后")))
            offset = 3;
        else if (word.startsWith(u'后'))
            offset = 2;
        else if (word.startsWith(u'明'))
            offset = 1;
        candidates.append({today.addDays(offset), spanOf(match)});
    }
    // 周末 is its Saturday: 上周末 last week's, 周末 alone the latest not after today.
    static const QRegularExpression weekday(
        QStringLiteral("(上个?|下个?|这个?|本)?(?:周|星期|礼拜)([一二三四五六日天末])"));
    for (auto it = weekday.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString name = match.captured(2);
        const int dayOfWeek = (name == u"日" || name == u"天") ? 7 : name == u"末" ? 6 : digitOf(name.at(0));
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        const QString week = match.captured(1);
        QDate date;
        if (week.startsWith(u'上'))
            date = monday.addDays(-7 + dayOfWeek - 1);
        else if (week.startsWith(u'下'))
            date = monday.addDays(7 + dayOfWeek - 1);
        else if (!week.isEmpty())
            date = monday.addDays(dayOfWeek - 1);
        else
            date = today.addDays(-((today.dayOfWeek() - dayOfWeek + 7) % 7));
        candidates.append({date, spanOf(match)});
    }
    // Even a longer word that names no valid day keeps the 5日 of 2月30日 from standing alone.
    return outermost(candidates);
}

}  // namespace

QList<AiDayMatch> aiFindDays(const QString& text, QDate today) {
    QList<AiDayMatch> days;
    for (const Candidate& candidate : dayCandidates(text, today))
        if (candidate.date.isValid()) days.append({candidate.date, candidate.span});
    return days;
}

QList<AiSpan> aiFindMissingDays(const QString& text, QDate today) {
    QList<AiSpan> missing;
    for (const Candidate& candidate : dayCandidates(text, today))
        if (candidate.missing) missing.append(candidate.span);
    return missing;
}

std::optional<AiDayMatch> aiFindDay(const QString& text, QDate today) {
    const QList<AiDayMatch> days = aiFindDays(text, today);
    if (days.isEmpty()) return std::nullopt;
    return days.first();
}

QList<AiTimeMatch> aiFindTimes(const QString& whole) {
    const QString text = bounded(whole);
    static const QString periods = QStringLiteral(
        "早上|早晨|清晨|上午|中午|下午|傍晚|晚上|夜里|夜间|深夜|半夜|凌晨|今晚|昨晚|前晚|明晚|今早|昨早|"
        "明早");
    static const QRegularExpression clock(
        QStringLiteral("(?:(") + periods +
        QStringLiteral(")\\s*)?(?<![0-9])([01]?[0-9]|2[0-3])[:：]([0-5][0-9])(?![0-9])"));
    static const QRegularExpression spoken(
        QStringLiteral("(?:(") + periods +
        QStringLiteral(
            ")\\s*)?(?<![0-9.])([0-9]{1,2}|[零一二两三四五六七八九十]{1,3})\\s*点钟?"
            "(?:(半)|(一刻)|(三刻)|(?<![0-9])([0-5]?[0-9](?![0-9])|[零一二三四五六七八九十]{1,3})分?)?"));
    static const QRegularExpression period(periods);
    QList<AiTimeMatch> found;
    for (auto it = clock.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // 下午3:15 is 15:15; 15:15 stays.
        found.append({QTime(hourOf(match.captured(1), match.captured(2).toInt()), match.captured(3).toInt()),
                      spanOf(match)});
    }
    for (auto it = spoken.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString word = match.captured(1);
        const QString hourText = match.captured(2);
        const bool hasMinutes = match.capturedLength(3) + match.capturedLength(4) + match.capturedLength(5) +
                                    match.capturedLength(6) >
                                0;
        // 一点 alone is mostly "a little" (便宜一点), not one o'clock.
        if (word.isEmpty() && !hasMinutes && hourText == u"一" && !match.captured(0).endsWith(u'钟'))
            continue;
        const int hour = hourOf(word, numberValue(hourText).value_or(-1));
        int minute = 0;
        if (match.capturedLength(3))
            minute = 30;
        else if (match.capturedLength(4))
            minute = 15;
        else if (match.capturedLength(5))
            minute = 45;
        else if (match.capturedLength(6))
            minute = numberValue(match.captured(6)).value_or(-1);
        const QTime time(hour, minute);
        if (time.isValid()) found.append({time, spanOf(match)});
    }
    for (auto it = period.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        found.append({periodDefault(match.captured(0)), spanOf(match), true});
    }
    const QList<AiTimeMatch> times = outermost(found);
    return times;
}

std::optional<AiTimeMatch> aiFindTime(const QString& text) {
    const QList<AiTimeMatch> times = aiFindTimes(text);
    for (const AiTimeMatch& time : times)
        if (!time.periodOnly) return time;
    if (times.isEmpty()) return std::nullopt;
    return times.first();
}

QList<AiAmountMatch> aiFindAmounts(const QString& whole) {
    const QString text = bounded(whole);
    QList<AiAmountMatch> found;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (!isAsciiDigit(c) && digitOf(c) < 0 && c != u'十') {
            ++i;
            continue;
        }
        const std::optional<NumberRun> run = readNumber(text, i);
        if (!run) {
            ++i;
            continue;
        }
        // 七八块, 三四十, 两三百: two neighbouring digits say about so much.
        if (const int digit = digitOf(c); digit >= 1 && i + 1 < text.size() && !run->figures) {
            const QChar next = text.at(i + 1);
            if (digitOf(next) == digit + 1 || (c == u'两' && next == u'三')) {
                if (const std::optional<NumberRun> rest = readNumber(text, i + 1)) {
                    if (std::optional<AiAmountMatch> rough = amountAt(text, i + 1, *rest)) {
                        rough->kind = rough->kind == AiAmountKind::foreign ? rough->kind : AiAmountKind::rough;
                        rough->span = {i, rough->span.end() - i};
                        found.append(*rough);
                        i = std::max(rough->span.end(), rest->end);
                        continue;
                    }
                }
            }
        }
        const std::optional<AiAmountMatch> amount = amountAt(text, i, *run);
        if (amount) found.append(*amount);
        i = amount ? std::max(amount->span.end(), run->end) : run->end;
    }
    return found;
}

QString aiMasked(QString text, const QList<AiSpan>& spans) {
    for (const AiSpan& span : spans)
        for (qsizetype i = span.start; i < span.end() && i < text.size(); ++i) text[i] = u' ';
    return text;
}

bool aiIsIncomeText(const QString& whole) {
    const QString text = bounded(whole);
    static const QStringList words{
        QStringLiteral("工资"),   QStringLiteral("收入"),   QStringLiteral("收到"),   QStringLiteral("进账"),
        QStringLiteral("奖金"),   QStringLiteral("报销"),   QStringLiteral("退款"),   QStringLiteral("利息"),
        QStringLiteral("分红"),   QStringLiteral("返现"),   QStringLiteral("卖了"),   QStringLiteral("到账"),
        QStringLiteral("转来"),
        QStringLiteral("理赔"),   QStringLiteral("赔付"),   QStringLiteral("收益"),   QStringLiteral("退回"),
        QStringLiteral("退还"),   QStringLiteral("返还"),   QStringLiteral("中奖"),   QStringLiteral("稿费"),
        QStringLiteral("提成"),   QStringLiteral("薪水"),   QStringLiteral("年终奖"), QStringLiteral("赚了"),
        QStringLiteral("挣了"),   QStringLiteral("回款"),   QStringLiteral("收租"),   QStringLiteral("退税"),
        QStringLiteral("公积金提取"), QStringLiteral("发工资"), QStringLiteral("退押金"), QStringLiteral("押金退")};
    for (const QString& word : words)
        if (text.contains(word)) return true;
    return false;
}
