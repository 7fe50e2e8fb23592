#include "service/ai/ai_amounts.h"

#include "base/ledger_categories.h"
#include "service/ai/ai_words.h"

namespace {

int digitOf(QChar c) {
    return aiChineseDigit(c);
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isHan(QChar c) {
    return c.unicode() >= 0x3400 && c.unicode() <= 0x9fff;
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

// True when only blanks and marks stand before `at` in its clause: the number begins what is said.
bool beginsClause(const QString& text, qsizetype at) {
    static const QString ends = QStringLiteral("，,。；;、！!？?\n");
    for (qsizetype i = at - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (ends.contains(c)) return true;
        if (!c.isSpace() && !c.isPunct() && !c.isSymbol()) return false;
    }
    return true;
}

// A verb of paying or getting money at `at` (3k买了个显示器, 2w付的首付).
bool moneyVerbAt(const QString& text, qsizetype at) {
    static const QString verbs = QStringLiteral("买花付交充转给借还租请订报拿收赚挣存取换包随送捐发到进缴提");
    return at < text.size() && verbs.contains(text.at(at));
}

// The unit at `at` of the number that starts at `from`; 0 for none. k and w count only right after
// a figure and not as the head of a word in letters (3kg), nor of one in characters unless an item's
// words stand before the number (买4K电视, but 房租3k水电2百) or the number begins its clause and a
// verb of paying follows (3k买了个显示器).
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
                if (aiIsAsciiLetter(next)) return 0;
                // 3k吧, 2w就行, 3k那笔: a particle or a pointing word after it ends the sum.
                if (isHan(next) && next != u'元' && next != u'块' &&
                    !QStringLiteral("吧了啊呀哦呢嘛哈就的那这").contains(next) &&
                    (from < 0 || !itemWordsBefore(text, from)) &&
                    !(from >= 0 && beginsClause(text, from) && moneyVerbAt(text, at + 1)))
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
        // 零点五, 一点五万: Chinese digits after 点 are the tenths, hundredths … of the digit before.
        if (c == u'点' && last == Last::digit && !lastFigure && i + 1 < n && digitOf(text.at(i + 1)) >= 0) {
            Wide fraction = 0;
            Wide scale = Money::kMicrosPerYuan / 10;
            qsizetype j = i + 1;
            for (; j < n && digitOf(text.at(j)) >= 0 && scale > 0; ++j, scale /= 10)
                fraction += Wide(digitOf(text.at(j))) * scale;
            number = (pending ? number : 0) + fraction;
            pending = true;
            single = false;
            afterZero = false;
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
        "罐听片颗粒朵束节期集局圈站线届级寸分秒步倍遍页针小笔路款代系晚室栋幢");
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
                         QStringLiteral("次卡"),   QStringLiteral("件套"),   QStringLiteral("笔记本"),
                         QStringLiteral("分期"),   QStringLiteral("包邮"),   QStringLiteral("包月"),
                         QStringLiteral("包年")};
        for (bool isBusiness : {false, true})
            for (bool isExpense : {false, true})
                for (const LedgerCategory& c : presetCategories(isBusiness, isExpense))
                    if (c.name.size() >= 2) list.append(c.name.toString());
        return list;
    }();
    for (const QString& word : words)
        if (QStringView(text).mid(at).startsWith(word)) return true;
    return false;
}

bool standsAlone(const QString& text, qsizetype end) {
    if (end >= text.size()) return true;
    const QChar c = text.at(end);
    return c.isSpace() || c.isPunct() || c.isSymbol() || c.unicode() < 0x80;
}

// A word that joins the next item to this one (打车三十五和午饭二十, 三十还有奶茶十五).
bool joinerAt(const QString& text, qsizetype at) {
    return aiJoinerAt(text, at) > 0;
}

// The word of `words` that `text` holds at `at` (ASCII words whole and in any case); its length,
// else 0.
qsizetype wordAt(const QString& text, qsizetype at, const QStringList& words) {
    for (const QString& word : words) {
        if (!QStringView(text).mid(at).startsWith(word, Qt::CaseInsensitive)) continue;
        const bool letters = aiIsAsciiLetter(word.back());
        if (letters && at + word.size() < text.size() && aiIsAsciiLetter(text.at(at + word.size()))) continue;
        return word.size();
    }
    return 0;
}

// The word of `words` that ends at `end`; its length, else 0.
qsizetype wordBefore(const QString& text, qsizetype end, const QStringList& words) {
    for (const QString& word : words) {
        const qsizetype at = end - word.size();
        if (at < 0 || !QStringView(text).mid(at).startsWith(word, Qt::CaseInsensitive)) continue;
        if (aiIsAsciiLetter(word.front()) && at > 0 && aiIsAsciiLetter(text.at(at - 1))) continue;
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
    static const QStringList verbs =
        aiBuyingVerbs() + aiJoiners() + QStringList{QStringLiteral("买"), QStringLiteral("了")};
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

// True when a thing counted in 块 begins at `at` (两块豆腐, 一块蛋糕): 块 before it counts pieces when
// a price follows, whatever stands before.
bool pieceNounAt(const QString& text, qsizetype at) {
    static const QStringList nouns{
        QStringLiteral("豆腐"), QStringLiteral("蛋糕"), QStringLiteral("饼干"), QStringLiteral("面包"),
        QStringLiteral("肥皂"), QStringLiteral("香皂"), QStringLiteral("手表"), QStringLiteral("巧克力"),
        QStringLiteral("西瓜"), QStringLiteral("排骨"), QStringLiteral("牛排"), QStringLiteral("鸡排"),
        QStringLiteral("披萨"), QStringLiteral("比萨"), QStringLiteral("月饼"), QStringLiteral("奶酪"),
        QStringLiteral("芝士"), QStringLiteral("年糕"), QStringLiteral("糍粑"), QStringLiteral("毛巾"),
        QStringLiteral("抹布"), QStringLiteral("电池"), QStringLiteral("橡皮"), QStringLiteral("玻璃"),
        QStringLiteral("木板"), QStringLiteral("腊肉"), QStringLiteral("糖"),   QStringLiteral("肉"),
        QStringLiteral("饼"),   QStringLiteral("糕"),   QStringLiteral("表"),   QStringLiteral("布"),
        QStringLiteral("瓜"),   QStringLiteral("姜"),   QStringLiteral("砖"),   QStringLiteral("石")};
    for (const QString& noun : nouns)
        if (QStringView(text).mid(at).startsWith(noun)) return true;
    return false;
}

// True when a figure or a Chinese numeral comes after `at`: the price of the pieces counted before.
bool numberFollows(const QString& text, qsizetype at) {
    for (qsizetype i = at; i < text.size(); ++i)
        if (isAsciiDigit(text.at(i)) || digitOf(text.at(i)) > 0 || text.at(i) == u'十') return true;
    return false;
}

// An amount as it is read: where its words begin and end, how sure it is, its sum, and whether a
// money word (¥ before it, 元 or 块 after it) says it is money.
struct Reading {
    qsizetype from = 0;
    qsizetype end = 0;
    AiAmountKind kind = AiAmountKind::sure;
    Money amount;
    bool yuan = false;  // ¥, RMB or 人民币 before it
    bool unit = false;  // a money word after it
    void roughen() {
        if (kind == AiAmountKind::sure) kind = AiAmountKind::rough;
    }
};

// Before the number: ¥ (or RMB, 人民币) or another currency's sign or code. False when what stands
// before makes it part of a name (iPhone15, 第一, 3.5.6).
bool readHead(const QString& text, qsizetype start, bool figures, Reading& r) {
    qsizetype before = start;
    while (before > 0 && text.at(before - 1).isSpace()) --before;
    static const QStringList yuanBefore{QStringLiteral("¥"), QStringLiteral("￥"), QStringLiteral("rmb"),
                                        QStringLiteral("cny"), QStringLiteral("人民币")};
    if (const qsizetype length = wordBefore(text, before, yuanBefore)) {
        r.yuan = true;
        r.from = before - length;
    } else if (const qsizetype foreign = wordBefore(text, before, foreignBefore())) {
        r.kind = AiAmountKind::foreign;
        r.from = before - foreign;
        while (r.from > 0 && aiIsAsciiLetter(text.at(r.from - 1))) --r.from;  // US$, HK$
    } else if (start > 0) {
        const QChar previous = text.at(start - 1);
        if (figures && (aiIsAsciiLetter(previous) || previous == u'.' || previous == u',')) return false;
        if (!figures && previous == u'第') return false;
        // 工号1234, 尾号8888, 尺码42: a number that labels, not a sum (but 挂号35 is a fee).
        static const QStringList labels{
            QStringLiteral("工号"),   QStringLiteral("单号"), QStringLiteral("尾号"), QStringLiteral("型号"),
            QStringLiteral("学号"),   QStringLiteral("账号"), QStringLiteral("帐号"), QStringLiteral("房号"),
            QStringLiteral("车号"),   QStringLiteral("编号"), QStringLiteral("座号"), QStringLiteral("卡号"),
            QStringLiteral("货号"),   QStringLiteral("批号"), QStringLiteral("序号"), QStringLiteral("牌号"),
            QStringLiteral("尺码"),   QStringLiteral("密码"), QStringLiteral("条码"), QStringLiteral("邮编"),
            QStringLiteral("验证码"), QStringLiteral("房间"), QStringLiteral("车次"), QStringLiteral("号楼"),
            QStringLiteral("单元"),   QStringLiteral("座"),   QStringLiteral("栋"),   QStringLiteral("幢")};
        // A座1502, 3号楼502, 2单元301: an address.
        if (figures && wordBefore(text, start, labels)) return false;
        // 满200减30: the terms of a discount, no sum paid.
        if (previous == u'满' ||
            (previous == u'减' && start >= 2 && QStringView(text).left(start - 1).contains(u'满')))
            return false;
    }
    if (const int width = unreadableNumberAt(text, start - 1)) {
        r.roughen();
        r.from = std::min(r.from, start - width);
    }
    return true;
}

// Right after the number: what leaves its sum unsure (35。5, 35², 20多, 一百来). False for a
// percentage.
bool readRoughTail(const QString& text, bool figures, Reading& r) {
    const qsizetype n = text.size();
    // 35。5: an input method's full stop where a point was meant leaves the sum unsure.
    if (figures && r.end + 1 < n && (text.at(r.end) == u'。' || text.at(r.end) == u'·') &&
        isAsciiDigit(text.at(r.end - 1)) && isAsciiDigit(text.at(r.end + 1))) {
        if (const std::optional<NumberRun> rest = readNumber(text, r.end + 1)) {
            r.end = rest->end;
            r.roughen();
        }
    }
    if (const int width = unreadableNumberAt(text, r.end)) {
        r.end += width;
        r.roughen();
    }
    if (r.end < n && (text.at(r.end) == u'%' || text.at(r.end) == u'％')) return false;
    // 20多, 一百来, 30余: about so much.
    static const QString roughly = QStringLiteral("多来余几");
    if (r.end < n && roughly.contains(text.at(r.end))) {
        ++r.end;
        r.roughen();
    }
    return true;
}

// 35块5, 3块5毛2, 两块五, 5毛5: the digits after a one-character unit are its tenths and hundredths.
void readSmallChange(const QString& text, bool tenths, Reading& r) {
    const qsizetype n = text.size();
    const auto add = [&](int digit, qint64 micros) {
        r.amount = r.amount.tryAdd(Money::fromMicros(digit * micros)).value_or(r.amount);
    };
    // 十块零五毛 is 10.50, 一块零五 and 一块零五分 1.05: 零 stands for the tenths left out.
    if (!tenths && r.end + 1 < n && (text.at(r.end) == u'零' || text.at(r.end) == u'〇')) {
        const int digit = smallDigitAt(text, r.end + 1);
        if (digit < 0) return;
        qsizetype next = r.end + 2;
        const bool mao = next < n && (text.at(next) == u'毛' || text.at(next) == u'角');
        if (mao || (next < n && text.at(next) == u'分')) ++next;
        add(digit, mao ? 100000 : 10000);
        r.end = next;
        return;
    }
    qsizetype next = r.end;
    int digit = smallDigitAt(text, next);
    if (digit >= 0 && !tenths) {
        add(digit, 100000);
        r.end = ++next;
        const bool mao = next < n && (text.at(next) == u'毛' || text.at(next) == u'角');
        if (mao) r.end = ++next;
        digit = mao ? smallDigitAt(text, next) : -1;
    }
    if (digit >= 0) {
        add(digit, 10000);
        ++next;
        if (next < n && text.at(next) == u'分') ++next;
        r.end = next;
    }
}

// Words that say a sum is given roughly: before it (大概两百, 约35, 差不多80, 几十块), after it
// (五十左右, 两百出头, 100以上). Longer words first.
const QStringList& roughBefore() {
    static const QStringList words{
        QStringLiteral("差不多"), QStringLiteral("大概"), QStringLiteral("大约"), QStringLiteral("大致"),
        QStringLiteral("约莫"),   QStringLiteral("约摸"), QStringLiteral("将近"), QStringLiteral("接近"),
        QStringLiteral("估计"),   QStringLiteral("估摸"), QStringLiteral("至少"), QStringLiteral("起码"),
        QStringLiteral("最多"),   QStringLiteral("顶多"), QStringLiteral("少说"), QStringLiteral("不止"),
        QStringLiteral("不下"),   QStringLiteral("不到"), QStringLiteral("好几"), QStringLiteral("大几"),
        QStringLiteral("约"),     QStringLiteral("几")};
    return words;
}
const QStringList& roughAfter() {
    static const QStringList words{QStringLiteral("左右"), QStringLiteral("上下"), QStringLiteral("出头"),
                                   QStringLiteral("开外"), QStringLiteral("不到"), QStringLiteral("以上"),
                                   QStringLiteral("以下"), QStringLiteral("以内"), QStringLiteral("之内"),
                                   QStringLiteral("多点")};
    return words;
}

// The words before the amount that leave its sum unsure, taken into it: 大概, 约, 几十, 将近, 不到,
// and 小 or 近 before a round sum (小一百, 近两千).
void readRoughHead(const QString& text, const NumberRun& run, Reading& r) {
    qsizetype before = r.from;
    while (before > 0 && text.at(before - 1).isSpace()) --before;
    if (const qsizetype length = wordBefore(text, before, roughBefore())) {
        r.from = before - length;
        r.roughen();
        return;
    }
    // 最近3天 and 附近 are no rough sums.
    if (before > 0 && run.largestUnit >= 100 && before == r.from &&
        (text.at(before - 1) == u'小' ||
         (text.at(before - 1) == u'近' &&
          (before < 2 || !QStringLiteral("最附接").contains(text.at(before - 2)))))) {
        r.from = before - 1;
        r.roughen();
    }
}

// The words after the amount that leave its sum unsure, taken into it: 左右, 出头, 以上 … 上下 but
// for the head of 上下班 and its like (30上下班打车).
void readRoughWordAfter(const QString& text, Reading& r) {
    qsizetype after = r.end;
    while (after < text.size() && text.at(after).isSpace()) ++after;
    const qsizetype length = wordAt(text, after, roughAfter());
    if (!length) return;
    const QString word = text.mid(after, length);
    const qsizetype next = after + length;
    if (word == u"上下" && next < text.size() && QStringLiteral("班学楼车铺级载").contains(text.at(next)))
        return;
    r.end = next;
    r.roughen();
}

// The money word after the number: another currency, or 元, 块, 毛 … with the small change after
// it. False when 块 counts pieces.
bool readUnit(const QString& text, const NumberRun& run, Reading& r) {
    const qsizetype n = text.size();
    qsizetype after = r.end;
    while (after < n && text.at(after).isSpace()) ++after;
    static const QStringList yuanUnits{
        QStringLiteral("块钱"), QStringLiteral("毛钱"), QStringLiteral("人民币"), QStringLiteral("元"),
        QStringLiteral("块"),   QStringLiteral("圆"),   QStringLiteral("毛"),     QStringLiteral("角"),
        QStringLiteral("rmb"),  QStringLiteral("cny")};
    if (const qsizetype foreign = wordAt(text, after, foreignAfter())) {
        r.kind = AiAmountKind::foreign;
        r.end = after + foreign;
        r.unit = true;
        return true;
    }
    const qsizetype length = wordAt(text, after, yuanUnits);
    if (!length) return true;
    const QString word = text.mid(after, length);
    r.end = after + length;
    r.unit = true;
    // 一块蛋糕 十八: 块 before a noun counts pieces when it begins its item and the price follows;
    // after an item's words (水果12块快递8) or before a particle (20块吧, 30块的) or its tenths
    // (两块五) it is money.
    static const QString afterMoney = QStringLiteral("的多钱吧呢啊呀哦嘛了左上和与及还又就都也整");
    const bool zeroChange = r.end + 1 < n && (text.at(r.end) == u'零' || text.at(r.end) == u'〇') &&
                            smallDigitAt(text, r.end + 1) >= 0;
    if (word == u"块" && r.end < n && isHan(text.at(r.end)) && !afterMoney.contains(text.at(r.end)) &&
        smallDigitAt(text, r.end) < 0 && !zeroChange && numberFollows(text, r.end) &&
        (!itemWordsBefore(text, r.from) || pieceNounAt(text, r.end)))
        return false;
    // 八角香叶, 五角星: a numeral and 角 glued to the noun after them name a thing.
    if (word == u"角" && !run.figures && r.end < n && isHan(text.at(r.end)) &&
        !afterMoney.contains(text.at(r.end)) && smallDigitAt(text, r.end) < 0 && text.at(r.end) != u'钱' &&
        text.at(r.end) != u'零')
        return false;
    const bool tenths = word.startsWith(u'毛') || word == u"角";
    if (tenths) r.amount = Money::fromMicros(run.micros / 10);
    if (length == 1) readSmallChange(text, tenths, r);
    if (r.end < n && text.at(r.end) == u'多' && r.kind == AiAmountKind::sure) {
        ++r.end;
        r.kind = AiAmountKind::rough;
    }
    // 3.5元整: the sum and no more.
    if (r.end < n && text.at(r.end) == u'整') ++r.end;
    return true;
}

// Without a money word, a number that is a count or part of a name: a figure right before a
// counting word (2杯, 3千步) or before letters (5G, 100M); a small Chinese numeral that does not
// stand alone (一杯, 统一), unless it is twenty and more (三十五) or comes before a joining word.
// Without a money word, a number that is a count or part of a name: a figure right before a
// counting word (2杯, 3千步) or before letters (5G, 100M); a small Chinese numeral that does not
// stand alone (一杯, 统一), unless it is twenty and more (三十五) or comes before a joining word. The
// words that make it a count or a name, taken with it, go to `counted`; a small numeral before any
// other word is no count the readers know, and `counted` stays empty.
bool isCountOrName(const QString& text, qsizetype start, const NumberRun& run, const Reading& r,
                   AiSpan& counted) {
    const qsizetype n = text.size();
    const qsizetype end = r.end;
    const bool figures = isAsciiDigit(text.at(start));
    // 2斤5两: 两 after a figure weighs.
    if (end < n && (isCountingWord(text.at(end)) || (figures && text.at(end) == u'两')) &&
        !itemWordAt(text, end)) {
        counted = {r.from, end + 1 - r.from};
        return true;
    }
    if (figures && end < n && aiIsAsciiLetter(text.at(end)) && !itemWordAt(text, end)) {
        qsizetype last = end;
        while (last < n && (aiIsAsciiLetter(text.at(last)) || isAsciiDigit(text.at(last)))) ++last;
        counted = {r.from, last - r.from};
        return true;
    }
    // 十一 before 假期 is the holiday.
    static const QString holiday = QStringLiteral("假期长黄节");
    const bool tens = run.largestUnit == 10 && end - start >= 2 && end < n && !holiday.contains(text.at(end));
    return !run.figures && run.largestUnit < 100 && !standsAlone(text, end) && !tens && !joinerAt(text, end);
}

// The amount whose number `run` starts at `start`, with its sign, unit, roughness or currency
// around it; nothing when the number is no amount (a count, a percentage, part of a name). The words
// of a count, an ordinal, a percentage or a name go to `counted`.
std::optional<AiAmountMatch> amountAt(const QString& text, qsizetype start, const NumberRun& run,
                                      AiSpan& counted) {
    const bool figures = isAsciiDigit(text.at(start));
    Reading r{.from = start, .end = run.end, .amount = Money::fromMicros(run.micros)};
    if (!readHead(text, start, figures, r)) {
        // iPhone15, 3.5.6, 第一: part of a name or an ordinal.
        qsizetype from = start;
        while (from > 0 &&
               (aiIsAsciiLetter(text.at(from - 1)) || isAsciiDigit(text.at(from - 1)) ||
                text.at(from - 1) == u'.' || text.at(from - 1) == u',' || text.at(from - 1) == u'第'))
            --from;
        counted = {from, run.end - from};
        return std::nullopt;
    }
    if (!readRoughTail(text, figures, r)) {
        counted = {r.from, r.end + 1 - r.from};  // a percentage
        return std::nullopt;
    }
    if (!readUnit(text, run, r)) {
        counted = {r.from, r.end - r.from};  // 两块 of 两块豆腐
        return std::nullopt;
    }
    if (r.kind != AiAmountKind::foreign) {
        readRoughHead(text, run, r);
        readRoughWordAfter(text, r);
    }
    if (!r.unit && !r.yuan && r.kind != AiAmountKind::foreign && isCountOrName(text, start, run, r, counted))
        return std::nullopt;
    return AiAmountMatch{
        r.amount, {r.from, r.end - r.from}, r.kind, r.unit || r.yuan || r.kind == AiAmountKind::foreign};
}

// 百来块, 千把块, 百十块, 百多, 万把: a unit of a round sum with no digit before it and a word of
// roughness after it, with the money word that may follow. None elsewhere (百货, 千万, 万一).
std::optional<AiAmountMatch> unitFirstRough(const QString& text, qsizetype at) {
    const qsizetype n = text.size();
    const QChar c = text.at(at);
    // 块把钱: a yuan or so.
    const bool yuan = c == u'块' && at + 1 < n && text.at(at + 1) == u'把';
    const qint64 unit = yuan ? 1 : c == u'百' ? 100 : c == u'千' ? 1000 : c == u'万' ? 10000 : 0;
    if (unit == 0 || at + 1 >= n || !QStringLiteral("来把多余十").contains(text.at(at + 1)))
        return std::nullopt;
    if (at > 0 && (isAsciiDigit(text.at(at - 1)) || digitOf(text.at(at - 1)) >= 0 ||
                   unitAt(text, at - 1, false) > 0 || aiIsAsciiLetter(text.at(at - 1))))
        return std::nullopt;
    qsizetype end = at + 2;
    bool unitWord = yuan;
    for (const QString& word : {QStringLiteral("块钱"), QStringLiteral("块"), QStringLiteral("元"),
                                yuan ? QStringLiteral("钱") : QStringLiteral("元")}) {
        if (QStringView(text).mid(end).startsWith(word)) {
            end += word.size();
            unitWord = true;
            break;
        }
    }
    // 百十 alone, without a money word, may be a count (百十个人).
    if (text.at(at + 1) == u'十' && !unitWord) return std::nullopt;
    return AiAmountMatch{Money::fromYuan(unit), {at, end - at}, AiAmountKind::rough, unitWord};
}

}  // namespace

std::optional<qint64> aiChineseNumber(const QString& whole) {
    const QString text = aiFoldDigits(whole);
    const std::optional<NumberRun> run = readNumber(text, 0);
    if (!run || run->end != text.size() || run->micros % Money::kMicrosPerYuan != 0) return std::nullopt;
    return run->micros / Money::kMicrosPerYuan;
}

AiNumbers aiReadNumbers(const QString& text) {
    AiNumbers read;
    const auto take = [&](std::optional<AiAmountMatch> amount, const AiSpan& counted) {
        if (amount) read.amounts.append(*amount);
        if (!amount && counted.length > 0) read.counted.append(counted);
    };
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        // 百来块, 千把块, 百十块, 万多: a round sum said roughly, with no digit before its unit.
        if (const std::optional<AiAmountMatch> rough = unitFirstRough(text, i)) {
            read.amounts.append(*rough);
            i = rough->span.end();
            continue;
        }
        // 几页, 好几个: a count of some, no sum.
        if (c == u'几' && i + 1 < text.size() && isCountingWord(text.at(i + 1)) && !itemWordAt(text, i + 1)) {
            const qsizetype from = i > 0 && (text.at(i - 1) == u'好' || text.at(i - 1) == u'这') ? i - 1 : i;
            read.counted.append({from, i + 2 - from});
            i += 2;
            continue;
        }
        // 几十块, 好几百, 几千: about so much, read as if 一 stood for 几.
        if (c == u'几' && i + 1 < text.size() && QStringLiteral("十百千万").contains(text.at(i + 1))) {
            QString probe = text;
            probe[i] = u'一';
            if (const std::optional<NumberRun> run = readNumber(probe, i)) {
                AiSpan counted;
                std::optional<AiAmountMatch> amount = amountAt(probe, i, *run, counted);
                if (amount) {
                    if (amount->kind == AiAmountKind::sure) amount->kind = AiAmountKind::rough;
                    qsizetype from = std::min(amount->span.start, i);
                    if (from > 0 && from == i && (text.at(from - 1) == u'好' || text.at(from - 1) == u'大'))
                        --from;
                    amount->span = {from, amount->span.end() - from};
                }
                take(amount, counted);
                i = amount ? std::max(amount->span.end(), run->end) : run->end;
                continue;
            }
        }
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
                    AiSpan counted;
                    std::optional<AiAmountMatch> rough = amountAt(text, i + 1, *rest, counted);
                    if (rough) {
                        rough->kind =
                            rough->kind == AiAmountKind::foreign ? rough->kind : AiAmountKind::rough;
                        rough->span = {std::min(i, rough->span.start),
                                       rough->span.end() - std::min(i, rough->span.start)};
                        read.amounts.append(*rough);
                        i = std::max(rough->span.end(), rest->end);
                        continue;
                    }
                    if (counted.length > 0) {
                        read.counted.append({i, counted.end() - i});  // 三四个
                        i = std::max(counted.end(), rest->end);
                        continue;
                    }
                }
            }
        }
        AiSpan counted;
        const std::optional<AiAmountMatch> amount = amountAt(text, i, *run, counted);
        take(amount, counted);
        i = amount ? std::max(amount->span.end(), run->end) : std::max(run->end, counted.end());
    }
    return read;
}

QList<AiAmountMatch> aiFindAmounts(const QString& text) {
    return aiReadNumbers(text).amounts;
}
