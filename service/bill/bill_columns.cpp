#include "service/bill/bill_columns.h"

#include <QHash>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace bill {

const QList<ColumnRoleNames>& columnRoles() {
    static const QList<ColumnRoleNames> table{
        {ColumnRole::date,
         {u"交易时间"_s, u"交易日期"_s, u"交易创建时间"_s, u"付款时间"_s, u"支付时间"_s, u"创建时间"_s,
          u"下单时间"_s, u"订单时间"_s, u"记账日期"_s,     u"记账时间"_s, u"入账日期"_s, u"入账时间"_s,
          u"发生日期"_s, u"发生时间"_s, u"交易发生时间"_s, u"消费日期"_s, u"消费时间"_s, u"成交日期"_s,
          u"成交时间"_s, u"业务日期"_s, u"账单日期"_s,     u"交易日"_s,   u"记账日"_s,   u"入账日"_s,
          u"日期"_s,     u"时间"_s}},
        {ColumnRole::direction,
         {u"收/支"_s, u"收支"_s, u"收/付"_s, u"收付"_s, u"收支类型"_s, u"收支方向"_s, u"收支标志"_s,
          u"收支标识"_s, u"收付标志"_s, u"资金方向"_s, u"交易方向"_s, u"收入/支出"_s, u"借贷标志"_s,
          u"借贷方向"_s, u"借贷"_s, u"借/贷"_s, u"方向"_s}},
        {ColumnRole::kind,
         {u"交易类型"_s, u"类型"_s, u"业务类型"_s, u"业务名称"_s, u"交易种类"_s, u"业务摘要"_s}},
        {ColumnRole::postedAmount,
         {u"记账金额"_s, u"入账金额"_s, u"人民币金额"_s, u"清算金额"_s, u"本币金额"_s, u"折合人民币"_s,
          u"折人民币金额"_s}},
        {ColumnRole::amount,
         {u"金额"_s, u"交易金额"_s, u"收支金额"_s, u"发生金额"_s, u"发生额"_s, u"交易额"_s, u"实付金额"_s,
          u"实收金额"_s, u"实付款"_s, u"支付金额"_s, u"付款金额"_s, u"变动金额"_s, u"金额元"_s}},
        {ColumnRole::foreignAmount, {u"原币金额"_s, u"外币金额"_s, u"交易原币金额"_s, u"原币交易金额"_s}},
        {ColumnRole::valueAmount,
         {u"订单金额"_s, u"订单总额"_s, u"商品金额"_s, u"商品总价"_s, u"总价"_s, u"总金额"_s, u"应付金额"_s,
          u"成交金额"_s, u"原价"_s}},
        {ColumnRole::income,
         {u"收入"_s, u"收入金额"_s, u"贷方金额"_s, u"贷方发生额"_s, u"存入"_s, u"存入金额"_s, u"转入金额"_s}},
        {ColumnRole::expense,
         {u"支出"_s, u"支出金额"_s, u"借方金额"_s, u"借方发生额"_s, u"取出"_s, u"支取金额"_s, u"转出金额"_s}},
        {ColumnRole::balance,
         {u"余额"_s, u"账户余额"_s, u"可用余额"_s, u"本次余额"_s, u"交易后余额"_s, u"资金余额"_s,
          u"当前余额"_s, u"剩余金额"_s, u"结余"_s}},
        {ColumnRole::fee,
         {u"手续费"_s, u"服务费"_s, u"佣金"_s, u"印花税"_s, u"过户费"_s, u"其他费用"_s, u"运费"_s,
          u"税费"_s}},
        {ColumnRole::discount,
         {u"优惠金额"_s, u"优惠"_s, u"折扣"_s, u"折扣金额"_s, u"优惠券"_s, u"红包抵扣"_s, u"积分抵扣"_s,
          u"立减"_s, u"减免金额"_s}},
        {ColumnRole::quantity,
         {u"数量"_s, u"成交数量"_s, u"购买数量"_s, u"件数"_s, u"股数"_s, u"发生数量"_s}},
        {ColumnRole::price, {u"单价"_s, u"成交价格"_s, u"成交均价"_s, u"成交价"_s, u"价格"_s, u"均价"_s}},
        {ColumnRole::rate, {u"汇率"_s, u"兑换汇率"_s, u"折算汇率"_s, u"参考汇率"_s}},
        {ColumnRole::currency,
         {u"币种"_s, u"币别"_s, u"货币"_s, u"交易币种"_s, u"记账币种"_s, u"入账币种"_s, u"清算币种"_s,
          u"原币种"_s, u"原币币种"_s, u"结算币种"_s, u"货币类型"_s}},
        {ColumnRole::category,
         {u"交易分类"_s, u"分类"_s, u"类别"_s, u"收支分类"_s, u"消费分类"_s, u"账目分类"_s, u"记账分类"_s,
          u"类目"_s, u"分类名称"_s}},
        {ColumnRole::counterpart,
         {u"交易对方"_s, u"对方"_s, u"对方户名"_s, u"对方名称"_s, u"对方账户名"_s, u"对方账户名称"_s,
          u"收/付款方"_s, u"收款方"_s, u"付款方"_s, u"商户名称"_s, u"商户"_s, u"商家"_s, u"店铺名称"_s,
          u"店铺"_s}},
        {ColumnRole::goods,
         {u"商品"_s, u"商品名称"_s, u"商品说明"_s, u"商品名"_s, u"摘要"_s, u"交易摘要"_s, u"摘要说明"_s,
          u"说明"_s, u"交易说明"_s, u"交易描述"_s, u"描述"_s, u"用途"_s, u"项目"_s, u"内容"_s, u"名称"_s,
          u"证券名称"_s, u"详情"_s}},
        {ColumnRole::remark, {u"备注"_s, u"交易备注"_s, u"附言"_s, u"交易附言"_s, u"留言"_s}},
    };
    return table;
}

QString headerKey(QStringView cell) {
    QString key;
    int depth = 0;
    for (const QChar c : cell) {
        if (c == u'(' || c == u'（') {
            ++depth;
        } else if (c == u')' || c == u'）') {
            if (depth > 0) --depth;
        } else if (depth == 0 && !c.isSpace() && c != u':' && c != u'：' && c != QChar(0xFEFF)) {
            key += c.toLower();
        }
    }
    // A name in two languages ("交易日 Trans Date", "Amount 金额") is its Chinese.
    const bool chinese = std::any_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() >= 0x3400; });
    if (chinese && std::any_of(key.cbegin(), key.cend(), [](QChar c) { return c >= u'a' && c <= u'z'; })) {
        key.removeIf([](QChar c) { return c >= u'a' && c <= u'z'; });
        while (!key.isEmpty() && QStringView(u"/-_.&|").contains(key.front())) key.remove(0, 1);
        while (!key.isEmpty() && QStringView(u"/-_.&|").contains(key.back())) key.chop(1);
    }
    return key;
}

namespace {

const QHash<QString, ColumnRole>& rolesByKey() {
    static const QHash<QString, ColumnRole> byKey = [] {
        QHash<QString, ColumnRole> out;
        for (const ColumnRoleNames& entry : columnRoles())
            for (const QString& name : entry.names) out.insert(headerKey(name), entry.role);
        return out;
    }();
    return byKey;
}

// Full-width digits, signs and brackets, and the typographic minus, as their plain forms.
QString folded(QStringView text) {
    QString t;
    t.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'０' && u <= u'９')
            t += QChar(u'0' + (u - u'０'));
        else if (u >= u'Ａ' && u <= u'Ｚ')
            t += QChar(u'A' + (u - u'Ａ'));
        else if (u >= u'ａ' && u <= u'ｚ')
            t += QChar(u'a' + (u - u'ａ'));
        else if (u == u'．')
            t += u'.';
        else if (u == u'－' || u == u'\u2212')
            t += u'-';
        else if (u == u'＋')
            t += u'+';
        else if (u == u'（')
            t += u'(';
        else if (u == u'）')
            t += u')';
        else if (u == u'，')
            t += u',';
        else if (u == u'＄')
            t += u'$';
        else if (!c.isSpace())
            t += c;
    }
    return t;
}

// Currency words and signs a figure may carry before or after it, longest first, with the
// currency they name.
struct CurrencyMark {
    QString text;
    QString currency;
    // A sign several currencies write (¥ for yuan and yen, $ for many dollars).
    bool shared = false;
};
const QList<CurrencyMark>& currencyMarks() {
    static const QList<CurrencyMark> marks{
        {u"人民币元"_s, u"CNY"_s}, {u"人民币"_s, u"CNY"_s},  {u"US$"_s, u"USD"_s},  {u"HK$"_s, u"HKD"_s},
        {u"美元"_s, u"USD"_s},     {u"日元"_s, u"JPY"_s},    {u"港币"_s, u"HKD"_s}, {u"港元"_s, u"HKD"_s},
        {u"欧元"_s, u"EUR"_s},     {u"英镑"_s, u"GBP"_s},    {u"韩元"_s, u"KRW"_s}, {u"澳元"_s, u"AUD"_s},
        {u"加元"_s, u"CAD"_s},     {u"新台币"_s, u"TWD"_s},  {u"元"_s, u"CNY"_s},   {u"¥"_s, u"CNY"_s, true},
        {u"￥"_s, u"CNY"_s, true}, {u"$"_s, u"USD"_s, true}, {u"€"_s, u"EUR"_s},    {u"£"_s, u"GBP"_s},
    };
    return marks;
}

bool isLatinLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// A three-letter currency code at the start or end of `t` (not a longer run of letters).
bool codeAt(const QString& t, bool atEnd) {
    if (t.size() < 4) return false;
    const qsizetype from = atEnd ? t.size() - 3 : 0;
    for (qsizetype i = from; i < from + 3; ++i)
        if (!isLatinLetter(t[i])) return false;
    const QChar next = atEnd ? t[from - 1] : t[3];
    return !isLatinLetter(next);
}

}  // namespace

bool isPlaceholder(const QString& text) {
    static const QSet<QString> none{u"/"_s,  u"／"_s, u"-"_s,  u"－"_s,   u"—"_s,
                                    u"--"_s, u"——"_s, u"无"_s, u"null"_s, u"NULL"_s};
    return text.isEmpty() || none.contains(text);
}

std::optional<ColumnRole> roleOfName(QStringView cell) {
    const auto it = rolesByKey().constFind(headerKey(cell));
    if (it == rolesByKey().cend()) return std::nullopt;
    return *it;
}

std::optional<ColumnRole> roleOfHeader(QStringView cell) {
    const QString key = headerKey(cell);
    if (key.isEmpty()) return std::nullopt;
    if (const auto it = rolesByKey().constFind(key); it != rolesByKey().cend()) return *it;
    // Names that say their role in a word of their own ("交易后余额", "手续费金额", "优惠券抵扣").
    static const QList<std::pair<QString, ColumnRole>> words{
        {u"余额"_s, ColumnRole::balance},  {u"币种"_s, ColumnRole::currency},
        {u"币别"_s, ColumnRole::currency}, {u"汇率"_s, ColumnRole::rate},
        {u"单价"_s, ColumnRole::price},    {u"价格"_s, ColumnRole::price},
        {u"数量"_s, ColumnRole::quantity}, {u"手续费"_s, ColumnRole::fee},
        {u"费用"_s, ColumnRole::fee},      {u"优惠"_s, ColumnRole::discount},
        {u"折扣"_s, ColumnRole::discount}, {u"抵扣"_s, ColumnRole::discount},
    };
    for (const auto& [word, role] : words)
        if (key.contains(word)) return role;
    if (key.endsWith(u'费')) return ColumnRole::fee;
    return std::nullopt;
}

bool headerNamesMoney(QStringView cell) {
    const QString key = headerKey(cell);
    if (key.isEmpty() || roleOfHeader(cell)) return false;
    return key.contains(u"金额"_s) || key.endsWith(u'额') || key.contains(u"amount"_s) ||
           !headerCurrency(cell).isEmpty();
}

bool isFigureRole(ColumnRole role) {
    switch (role) {
        case ColumnRole::amount:
        case ColumnRole::postedAmount:
        case ColumnRole::foreignAmount:
        case ColumnRole::valueAmount:
        case ColumnRole::income:
        case ColumnRole::expense:
        case ColumnRole::balance:
        case ColumnRole::fee:
        case ColumnRole::discount:
        case ColumnRole::quantity:
        case ColumnRole::price:
        case ColumnRole::rate:
            return true;
        default:
            return false;
    }
}

QString currencyOf(QStringView text) {
    const QString t = folded(text).toUpper();
    if (isPlaceholder(t)) return {};
    static const QSet<QString> yuan{u"CNY"_s, u"RMB"_s, u"CNH"_s, u"156"_s};
    if (yuan.contains(t)) return u"CNY"_s;
    for (const CurrencyMark& mark : currencyMarks())
        if (t == mark.text) return mark.currency;
    return t;
}

QString headerCurrency(QStringView cell) {
    // The unit in brackets ("金额（元）", "金额(USD)"), else a currency the name begins with
    // ("人民币金额", "美元金额").
    for (qsizetype open = 0; open < cell.size(); ++open) {
        if (cell[open] != u'(' && cell[open] != u'（') continue;
        qsizetype close = open + 1;
        while (close < cell.size() && cell[close] != u')' && cell[close] != u'）') ++close;
        if (close >= cell.size()) break;
        const QString inside = folded(cell.mid(open + 1, close - open - 1));
        open = close;
        if (inside.isEmpty()) continue;
        const QString currency = currencyOf(inside);
        if (currency == u"CNY"_s) return currency;
        if (inside.size() == 3 && codeAt(u" "_s + inside, true)) return currency;
        for (const CurrencyMark& mark : currencyMarks())
            if (inside == mark.text) return mark.currency;
    }
    const QString key = headerKey(cell);
    for (const CurrencyMark& mark : currencyMarks())
        if (mark.text.size() > 1 && key.startsWith(mark.text)) return mark.currency;
    return {};
}

std::optional<Figure> readFigure(QStringView text) {
    QString t = folded(text);
    Figure figure;
    bool signWritten = false;
    const auto setSign = [&](Figure::Sign sign) {
        if (signWritten) return false;
        signWritten = true;
        figure.sign = sign;
        return true;
    };
    const auto setCurrency = [&](const QString& currency) {
        if (!figure.currency.isEmpty() && figure.currency != currency) return false;
        figure.currency = currency;
        return true;
    };
    if (t.size() > 2 &&
        (t.endsWith(u"DR"_s, Qt::CaseInsensitive) || t.endsWith(u"CR"_s, Qt::CaseInsensitive)) &&
        !isLatinLetter(t[t.size() - 3])) {
        setSign(t.at(t.size() - 2).toUpper() == u'D' ? Figure::Sign::debit : Figure::Sign::credit);
        t.chop(2);
    }
    bool bracketed = false;
    for (bool changed = true; changed && !t.isEmpty();) {
        changed = false;
        if (!bracketed && t.size() > 2 && t.startsWith(u'(') && t.endsWith(u')')) {
            bracketed = true;
            t = t.mid(1, t.size() - 2);
            changed = true;
            continue;
        }
        // A sign before the figure, or after it as some banks write it ("18.00-").
        if (t.startsWith(u'-') || t.startsWith(u'+')) {
            if (!setSign(t.startsWith(u'-') ? Figure::Sign::minus : Figure::Sign::plus)) return std::nullopt;
            t.remove(0, 1);
            changed = true;
            continue;
        }
        if (t.size() > 1 && (t.endsWith(u'-') || t.endsWith(u'+'))) {
            if (!setSign(t.endsWith(u'-') ? Figure::Sign::minus : Figure::Sign::plus)) return std::nullopt;
            t.chop(1);
            changed = true;
            continue;
        }
        for (const bool atEnd : {false, true}) {
            if (codeAt(t, atEnd)) {
                const qsizetype from = atEnd ? t.size() - 3 : 0;
                if (!setCurrency(currencyOf(QStringView(t).mid(from, 3)))) return std::nullopt;
                t.remove(from, 3);
                changed = true;
                break;
            }
            for (const CurrencyMark& mark : currencyMarks()) {
                if (atEnd ? t.endsWith(mark.text) : t.startsWith(mark.text)) {
                    if (!setCurrency(mark.currency)) return std::nullopt;
                    figure.sharedSign = mark.shared;
                    t.remove(atEnd ? t.size() - mark.text.size() : 0, mark.text.size());
                    changed = true;
                    break;
                }
            }
            if (changed) break;
        }
    }
    // Digits with thousands commas and one decimal point, nothing else.
    qsizetype digits = 0;
    qsizetype points = 0;
    for (const QChar c : std::as_const(t)) {
        if (c.isDigit() && c.unicode() < 128)
            ++digits;
        else if (c == u'.')
            ++points;
        else if (c != u',' || points > 0)
            return std::nullopt;
    }
    if (digits == 0 || points > 1 || t.startsWith(u',')) return std::nullopt;
    t.remove(u',');
    std::optional<Money> value = Money::parse(t);
    if (!value) return std::nullopt;
    if (bracketed) {
        // "(-8)" says its sign twice; which one it means is a guess.
        if (signWritten) return std::nullopt;
        figure.sign = Figure::Sign::minus;
    }
    const bool negative = figure.sign == Figure::Sign::minus || figure.sign == Figure::Sign::debit;
    figure.value = negative ? -*value : *value;
    return figure;
}

namespace {

// A direction word, trimmed already.
Direction wordOf(const QString& word) {
    static const QHash<QString, Direction> words{
        {u"收入"_s, Direction::income},  {u"收"_s, Direction::income},      {u"转入"_s, Direction::income},
        {u"贷"_s, Direction::income},    {u"贷方"_s, Direction::income},    {u"已收入"_s, Direction::income},
        {u"存入"_s, Direction::income},  {u"入"_s, Direction::income},      {u"支出"_s, Direction::expense},
        {u"支"_s, Direction::expense},   {u"转出"_s, Direction::expense},   {u"借"_s, Direction::expense},
        {u"借方"_s, Direction::expense}, {u"已支出"_s, Direction::expense}, {u"支取"_s, Direction::expense},
        {u"出"_s, Direction::expense},   {u"DR"_s, Direction::expense},     {u"Dr"_s, Direction::expense},
        {u"CR"_s, Direction::income},    {u"Cr"_s, Direction::income},
    };
    return words.value(word, Direction::unknown);
}

}  // namespace

Direction directionWord(QStringView text) {
    const QStringView t = text.trimmed();
    // The longest word is three characters: a cell of text says none, without being looked up.
    if (t.isEmpty() || t.size() > 3) return Direction::unknown;
    return wordOf(t.toString());
}

Direction directionCell(QStringView text) {
    const QString t = text.trimmed().toString();
    if (const Direction word = wordOf(t); word != Direction::unknown) return word;
    static const QSet<QString> expense{u"付款"_s, u"消费"_s, u"付出"_s};
    static const QSet<QString> income{u"收款"_s, u"退款"_s};
    static const QSet<QString> neutral{u"不计收支"_s, u"不计入收支"_s, u"/"_s, u"-"_s, u"—"_s, u"其他"_s};
    if (expense.contains(t)) return Direction::expense;
    if (income.contains(t)) return Direction::income;
    if (neutral.contains(t) || t.contains(u"不计"_s)) return Direction::neutral;
    if (t.contains(u"支出"_s)) return Direction::expense;
    if (t.contains(u"收入"_s)) return Direction::income;
    return Direction::unknown;
}

Direction kindDirection(QStringView text) {
    const QString t = text.trimmed().toString();
    if (t.isEmpty()) return Direction::unknown;
    if (const Direction word = directionCell(t); word != Direction::unknown && word != Direction::neutral)
        return word;
    // A card paid off from another account moves money between the user's own accounts.
    if (t.contains(u"还款"_s)) return Direction::neutral;
    // Money back first: 消费退款 is money in.
    for (const QString& back : {u"退款"_s, u"退货"_s, u"退费"_s})
        if (t.contains(back)) return Direction::income;
    static const QStringList out{u"消费"_s, u"支付"_s, u"付款"_s,   u"取现"_s, u"取款"_s,   u"缴费"_s,
                                 u"扣款"_s, u"扣费"_s, u"手续费"_s, u"年费"_s, u"服务费"_s, u"买入"_s};
    for (const QString& word : out)
        if (t.contains(word)) return Direction::expense;
    if (t.endsWith(u'费')) return Direction::expense;
    static const QStringList in{u"工资"_s,     u"薪资"_s, u"奖金"_s, u"结息"_s,
                                u"利息收入"_s, u"收款"_s, u"卖出"_s};
    for (const QString& word : in)
        if (t.contains(word)) return Direction::income;
    return Direction::unknown;
}

}  // namespace bill
