/*
 * Works out what each column of a bill table holds, from its header text first and from its cells
 * where the name says nothing. Headers are reduced by headerKey to a plain key, looked up in the
 * columnRoles table and then searched for telling words. Cells are sorted into kinds by cellKind,
 * which relies on signCell and readFigure; columnRolesOf counts those kinds per column and settles
 * the rest. Direction and status texts go through ordered word lists in which the first match
 * wins, so the order of the tests is part of the result.
 */
#include "service/bill/bill_columns.h"

#include "base/figure_fold.h"
#include "service/bill/bill_reading.h"

#include <QHash>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace bill {

// Names stand here as bills write them; rolesByKey passes them through headerKey before any
// comparison, so variants in case, blanks, colons or bracketed units need no entry of their own.
// "金额元" is listed because a unit written without brackets stays in the key.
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
         {u"金额"_s, u"交易金额"_s, u"收支金额"_s, u"发生金额"_s, u"发生额"_s, u"交易额"_s, u"支付金额"_s,
          u"付款金额"_s, u"变动金额"_s, u"金额元"_s}},
        {ColumnRole::paid,
         {u"实付"_s, u"实付金额"_s, u"实付款"_s, u"实收"_s, u"实收金额"_s, u"实际支付"_s, u"实际付款"_s,
          u"实际金额"_s, u"到账金额"_s, u"实际到账"_s, u"实际到账金额"_s, u"实发"_s, u"实发工资"_s,
          u"实发金额"_s, u"实发合计"_s, u"实缴金额"_s, u"实扣金额"_s}},
        {ColumnRole::share,
         {u"人均"_s, u"人均金额"_s, u"人均消费"_s, u"人均费用"_s, u"每人"_s, u"每人应摊"_s, u"每人应付"_s,
          u"每人分摊"_s, u"应摊金额"_s, u"分摊金额"_s, u"均摊金额"_s, u"平摊金额"_s, u"个人分摊"_s,
          u"个人承担"_s, u"本人应付"_s, u"我的份额"_s}},
        {ColumnRole::refund,
         {u"退款金额"_s, u"已退款金额"_s, u"退款"_s, u"退款额"_s, u"退还金额"_s, u"已退金额"_s}},
        {ColumnRole::foreignAmount, {u"原币金额"_s, u"外币金额"_s, u"交易原币金额"_s, u"原币交易金额"_s}},
        {ColumnRole::valueAmount,
         {u"订单金额"_s, u"订单总额"_s, u"商品金额"_s, u"商品总价"_s, u"总价"_s, u"总金额"_s, u"应付金额"_s,
          u"成交金额"_s, u"原价"_s, u"应发合计"_s, u"应发工资"_s, u"应发金额"_s, u"本金"_s, u"应还本金"_s}},
        {ColumnRole::income,
         {u"收入"_s, u"收入金额"_s, u"贷方金额"_s, u"贷方发生额"_s, u"存入"_s, u"存入金额"_s, u"转入金额"_s}},
        {ColumnRole::expense,
         {u"支出"_s, u"支出金额"_s, u"借方金额"_s, u"借方发生额"_s, u"取出"_s, u"支取金额"_s, u"转出金额"_s}},
        {ColumnRole::balance,
         {u"余额"_s, u"账户余额"_s, u"可用余额"_s, u"本次余额"_s, u"交易后余额"_s, u"资金余额"_s,
          u"当前余额"_s, u"剩余金额"_s, u"结余"_s}},
        {ColumnRole::fee,
         {u"手续费"_s,   u"服务费"_s,     u"佣金"_s,   u"印花税"_s,     u"过户费"_s,   u"其他费用"_s,
          u"运费"_s,     u"税费"_s,       u"利息"_s,   u"应还利息"_s,   u"扣款合计"_s, u"代扣合计"_s,
          u"应扣合计"_s, u"扣除合计"_s,   u"个税"_s,   u"个人所得税"_s, u"代扣个税"_s, u"代扣社保"_s,
          u"社保个人"_s, u"公积金个人"_s, u"滞纳金"_s, u"违约金"_s}},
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
        {ColumnRole::status,
         {u"交易状态"_s, u"状态"_s, u"订单状态"_s, u"当前状态"_s, u"还款状态"_s, u"退款状态"_s, u"支付状态"_s,
          u"处理状态"_s, u"审批状态"_s, u"账单状态"_s, u"缴费状态"_s, u"发放状态"_s, u"到账状态"_s,
          u"报销状态"_s}},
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

// Reduces a header to the form in which names are compared: bracketed text, blanks, colons and a
// byte order mark go, and letters become lower case. "交易金额（元）：" becomes "交易金额". The key can be
// empty, for instance when the whole header stands in brackets, and callers have to expect that.
QString headerKey(QStringView cell) {
    QString key;
    int depth = 0;
    for (const QChar c : cell) {
        if (c == u'(' || c == u'（') {
            ++depth;
        } else if (c == u')' || c == u'）') {
            // A closing bracket with no opening one is dropped without taking the depth below
            // zero; a negative depth would make the rest of the name vanish. An opening bracket
            // that is never closed does swallow the rest.
            if (depth > 0) --depth;
        } else if (depth == 0 && !c.isSpace() && c != u':' && c != u'：' && c != QChar(0xFEFF)) {
            key += c.toLower();
        }
    }
    // A name in two languages ("交易日 Trans Date", "Amount 金额") is its Chinese.
    const bool chinese = std::any_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() >= 0x3400; });
    // Only Latin letters are taken out here, so the separator between the two names is left at an
    // edge and has to be trimmed afterwards: "Amount/金额" becomes "amount/金额", then "/金额", then
    // "金额". A separator inside the Chinese, as in "收/支", stays.
    if (chinese && std::any_of(key.cbegin(), key.cend(), [](QChar c) { return c >= u'a' && c <= u'z'; })) {
        key.removeIf([](QChar c) { return c >= u'a' && c <= u'z'; });
        while (!key.isEmpty() && QStringView(u"/-_.&|").contains(key.front())) key.remove(0, 1);
        while (!key.isEmpty() && QStringView(u"/-_.&|").contains(key.back())) key.chop(1);
    }
    return key;
}

namespace {

// The table turned round, from key to role, so a header is found with one lookup. insert
// overwrites, so a name entered under two roles would take the one further down the table.
const QHash<QString, ColumnRole>& rolesByKey() {
    static const QHash<QString, ColumnRole> byKey = [] {
        QHash<QString, ColumnRole> out;
        for (const ColumnRoleNames& entry : columnRoles())
            for (const QString& name : entry.names) out.insert(headerKey(name), entry.role);
        return out;
    }();
    return byKey;
}

// A cell's figures folded (base/figure_fold.h), with the extras of a bill's cells: full-width
// letters, brackets and dollar sign as their plain forms, blanks dropped.
QString folded(QStringView text) {
    QString t;
    t.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'Ａ' && u <= u'Ｚ')
            t += QChar(u'A' + (u - u'Ａ'));
        else if (u >= u'ａ' && u <= u'ｚ')
            t += QChar(u'a' + (u - u'ａ'));
        else if (u == u'（')
            t += u'(';
        else if (u == u'）')
            t += u')';
        else if (u == u'＄')
            t += u'$';
        else if (!c.isSpace())
            t += foldedFigureChar(c);
    }
    return t;
}

// Currency words and signs a figure may carry before or after it, longest first, with the
// currency they name.
struct CurrencyMark {
    // Compared with text that folded has already been over, so a mark has to be written here in
    // its folded form to be found.
    QString text;
    QString currency;
    // A sign several currencies write (¥ for yuan and yen, $ for many dollars).
    bool shared = false;
};
// The order matters because the first mark that fits is stripped: with "元" ahead of "美元", "5美元"
// would read as yuan and leave "5美" behind, which is no figure. In the same way "HK$" has to come
// before "$".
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
    // A code needs a neighbour to be judged by, so a bare "USD" is refused here. headerCurrency
    // puts a blank in front of the unit for this reason.
    if (t.size() < 4) return false;
    const qsizetype from = atEnd ? t.size() - 3 : 0;
    for (qsizetype i = from; i < from + 3; ++i)
        if (!isLatinLetter(t[i])) return false;
    // The character next to the code must not be a letter. In "12USD" it is "2" and the code
    // counts; in "12EURO" the last three letters are "URO" with "E" before them, so no code is
    // taken.
    const QChar next = atEnd ? t[from - 1] : t[3];
    return !isLatinLetter(next);
}

// The units a header writes in brackets ("金额（元）", "用量(度)"), folded, in their order; empty
// brackets give none.
QStringList unitsOf(QStringView cell) {
    QStringList units;
    for (qsizetype open = 0; open < cell.size(); ++open) {
        // Half-width and full-width brackets may be mixed, since either closing form ends either
        // opening form.
        if (cell[open] != u'(' && cell[open] != u'（') continue;
        qsizetype close = open + 1;
        while (close < cell.size() && cell[close] != u')' && cell[close] != u'）') ++close;
        // A bracket that is never closed gives no unit, and nothing after it can be closed either,
        // so the search ends.
        if (close >= cell.size()) break;
        const QString inside = folded(cell.mid(open + 1, close - open - 1));
        if (!inside.isEmpty()) units << inside;
        // The search goes on behind the closing bracket, so one header can give several units:
        // "用量(度)(元)" gives "度" and "元".
        open = close;
    }
    return units;
}

}  // namespace

// The comparison is exact, without trimming or folding, so a caller has to trim first. A lone "-"
// counts as a placeholder here, though cellKind wants to see it as a sign and makes an exception
// for it.
bool isPlaceholder(const QString& text) {
    static const QSet<QString> none{u"/"_s,  u"／"_s, u"-"_s,  u"－"_s,   u"—"_s,
                                    u"--"_s, u"——"_s, u"无"_s, u"null"_s, u"NULL"_s};
    return text.isEmpty() || none.contains(text);
}

// Knows only names that are in the table. columnRolesOf uses the difference from roleOfHeader to
// tell a charge that is listed, such as "手续费", from one recognised by its ending, such as "电费".
std::optional<ColumnRole> roleOfName(QStringView cell) {
    const auto it = rolesByKey().constFind(headerKey(cell));
    if (it == rolesByKey().cend()) return std::nullopt;
    return *it;
}

// Tries the table first and falls back on parts of the name. The later tests are looser than the
// earlier ones, so a new word should go behind the more exact ones it overlaps with.
std::optional<ColumnRole> roleOfHeader(QStringView cell) {
    const QString key = headerKey(cell);
    if (key.isEmpty()) return std::nullopt;
    if (const auto it = rolesByKey().constFind(key); it != rolesByKey().cend()) return *it;
    // Names that say their role in a word of their own ("交易后余额", "手续费金额", "优惠券抵扣").
    static const QList<std::pair<QString, ColumnRole>> words{
        // What is left to pay after a discount is what was paid (优惠后金额, 折后价).
        {u"后金额"_s, ColumnRole::paid},   {u"后价"_s, ColumnRole::paid},
        {u"余额"_s, ColumnRole::balance},  {u"币种"_s, ColumnRole::currency},
        {u"币别"_s, ColumnRole::currency}, {u"汇率"_s, ColumnRole::rate},
        {u"单价"_s, ColumnRole::price},    {u"价格"_s, ColumnRole::price},
        {u"数量"_s, ColumnRole::quantity}, {u"手续费"_s, ColumnRole::fee},
        {u"费用"_s, ColumnRole::fee},      {u"优惠"_s, ColumnRole::discount},
        {u"折扣"_s, ColumnRole::discount}, {u"抵扣"_s, ColumnRole::discount},
        {u"状态"_s, ColumnRole::status},   {u"项目"_s, ColumnRole::goods},
        {u"事由"_s, ColumnRole::goods},    {u"备注"_s, ColumnRole::remark},
    };
    // The first word found decides, in the order of the list. "优惠后金额" contains both "后金额" and
    // "优惠"; it is money paid and not a discount only because "后金额" comes first.
    for (const auto& [word, role] : words)
        if (key.contains(word)) return role;
    // A charge (管理费, 年费), but not spending itself (花费, 消费).
    if (key.endsWith(u'费') && !key.endsWith(u"花费"_s) && !key.endsWith(u"消费"_s)) return ColumnRole::fee;
    // Counts and measures (用电量, 本期读数, 积分变动).
    for (const QString& word : {u"量"_s, u"读数"_s, u"积分"_s, u"笔数"_s, u"人数"_s, u"期数"_s})
        if (key.contains(word)) return ColumnRole::quantity;
    // A day or a moment of the line (收款时间, 缴费日期, 还款日).
    if (key.endsWith(u"时间"_s) || key.endsWith(u"日期"_s) || (key.size() >= 3 && key.endsWith(u'日')))
        return ColumnRole::date;
    // No role is a normal answer: "花费" and "Amount" both end here, and columnRolesOf then goes by
    // the cells.
    return std::nullopt;
}

// Answers only for headers without a role, so it never competes with the table. "花费(元)" has no
// role, but its unit names a currency, so it names money; "金额" itself gives false because it
// already has a role.
bool headerNamesMoney(QStringView cell) {
    const QString key = headerKey(cell);
    if (key.isEmpty() || roleOfHeader(cell)) return false;
    return key.contains(u"金额"_s) || key.endsWith(u'额') || key.contains(u"amount"_s) ||
           !headerCurrency(cell).isEmpty();
}

// Looks at bracketed units alone, not at the name. Units are lower-cased before the lookup, so the
// set has to hold lower-case forms: "(kWh)" is found as "kwh". One matching unit among several is
// enough.
bool headerNamesMeasure(QStringView cell) {
    static const QSet<QString> measures{u"度"_s,   u"kwh"_s,  u"千瓦时"_s, u"吨"_s,   u"立方米"_s, u"方"_s,
                                        u"m3"_s,   u"m³"_s,   u"升"_s,     u"l"_s,    u"kg"_s,     u"千克"_s,
                                        u"公斤"_s, u"克"_s,   u"g"_s,      u"件"_s,   u"个"_s,     u"笔"_s,
                                        u"次"_s,   u"人"_s,   u"天"_s,     u"%"_s,    u"％"_s,     u"股"_s,
                                        u"份"_s,   u"小时"_s, u"分钟"_s,   u"公里"_s, u"km"_s,     u"期"_s};
    for (const QString& unit : unitsOf(cell))
        if (measures.contains(unit.toLower())) return true;
    return false;
}

// A role not listed here counts as no figure, so a new figure role in ColumnRole has to be added
// by hand; the default branch keeps the compiler from pointing it out.
bool isFigureRole(ColumnRole role) {
    switch (role) {
        case ColumnRole::amount:
        case ColumnRole::postedAmount:
        case ColumnRole::foreignAmount:
        case ColumnRole::valueAmount:
        case ColumnRole::paid:
        case ColumnRole::share:
        case ColumnRole::refund:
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

// Gives one spelling for each known currency: "rmb", "人民币" and "¥" all become "CNY". Text it does
// not know comes back folded and in upper case instead of empty, so "usd" becomes "USD", but "其他"
// comes back as it is. A result that is not empty is therefore no proof of a currency.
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
    for (const QString& inside : unitsOf(cell)) {
        // currencyOf hands unknown text back, so its answer is trusted only for CNY, for a
        // three-letter code or for a listed mark. A unit like "含税" passes none of the three, and
        // the search moves on to the next unit and then to the name.
        const QString currency = currencyOf(inside);
        if (currency == u"CNY"_s) return currency;
        if (inside.size() == 3 && codeAt(u" "_s + inside, true)) return currency;
        for (const CurrencyMark& mark : currencyMarks())
            if (inside == mark.text) return mark.currency;
    }
    const QString key = headerKey(cell);
    // Marks of a single character are left out, because "元" at the start of a name can belong to
    // an ordinary word and not to a currency.
    for (const CurrencyMark& mark : currencyMarks())
        if (mark.text.size() > 1 && key.startsWith(mark.text)) return mark.currency;
    return {};
}

// Reads a cell as one signed amount, or gives nothing when any part of it is left unexplained.
// Wrappings are peeled off from both ends until only digits, commas and a point remain:
// "(US$1,234.50)" loses its brackets, then "US$", then the comma, and ends as -1234.50 in USD.
std::optional<Figure> readFigure(QStringView text) {
    QString t = folded(text);
    Figure figure;
    bool signWritten = false;
    // A figure may state its sign once. A second one, as in "-5-" or "-5DR", refuses the cell,
    // even if both say the same.
    const auto setSign = [&](Figure::Sign sign) {
        if (signWritten) return false;
        signWritten = true;
        figure.sign = sign;
        return true;
    };
    // A currency may be written twice if both agree, as in "¥18元"; two different ones refuse the
    // cell.
    const auto setCurrency = [&](const QString& currency) {
        if (!figure.currency.isEmpty() && figure.currency != currency) return false;
        figure.currency = currency;
        return true;
    };
    // The mark is taken only when no letter stands before it, so that the end of a longer word is
    // not read as debit or credit. The length test leaves at least one character for the figure
    // and keeps the index in range.
    if (t.size() > 2 &&
        (t.endsWith(u"DR"_s, Qt::CaseInsensitive) || t.endsWith(u"CR"_s, Qt::CaseInsensitive)) &&
        !isLatinLetter(t[t.size() - 3])) {
        setSign(t.at(t.size() - 2).toUpper() == u'D' ? Figure::Sign::debit : Figure::Sign::credit);
        t.chop(2);
    }
    bool bracketed = false;
    // Each pass takes off at most one wrapping and starts over, so signs, brackets and currencies
    // may come in any order. "-¥18.00" loses "-" in the first pass and "¥" in the second; the
    // third finds nothing and ends the loop. Each change shortens the text, so the loop always
    // ends.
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
        // A lone "-" or "+" has already been taken by the leading test; the length test keeps a
        // character for the figure.
        if (t.size() > 1 && (t.endsWith(u'-') || t.endsWith(u'+'))) {
            if (!setSign(t.endsWith(u'-') ? Figure::Sign::minus : Figure::Sign::plus)) return std::nullopt;
            t.chop(1);
            changed = true;
            continue;
        }
        // Codes are tried before marks at each end, and the pass ends with the first hit, so the
        // brackets and signs uncovered by it are looked at before the other end.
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
                    // The mark stripped last decides. In "¥18元" the leading "¥" sets the flag and
                    // "元" clears it again, since the word leaves no doubt about the currency.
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
        // QChar::isDigit also accepts digits of other scripts, so the range is held to ASCII.
        if (c.isDigit() && c.unicode() < 128)
            ++digits;
        else if (c == u'.')
            ++points;
        else if (c != u',' || points > 0)
            return std::nullopt;
    }
    // This also refuses cells that were nothing but wrapping, such as "¥" or "()". Commas are
    // allowed ahead of the point only, and not as the first character.
    if (digits == 0 || points > 1 || t.startsWith(u',')) return std::nullopt;
    t.remove(u',');
    // The text carries no sign at this point, so the sign is applied once, below, and cannot be
    // counted twice.
    std::optional<Money> value = Money::parse(t);
    if (!value) return std::nullopt;
    if (bracketed) {
        // "(-8)" says its sign twice; which one it means is a guess.
        if (signWritten) return std::nullopt;
        figure.sign = Figure::Sign::minus;
    }
    // A debit is stored as a negative value like a minus, so "100.00DR" gives -100.00, while
    // credit and plus stay positive. The sign field still tells which form was written.
    const bool negative = figure.sign == Figure::Sign::minus || figure.sign == Figure::Sign::debit;
    figure.value = negative ? -*value : *value;
    return figure;
}

namespace {

// A direction word, trimmed already.
Direction wordOf(const QString& word) {
    // Debit and credit are seen from the account holder's side of a bank statement: 借 and DR are
    // money out, 贷 and CR money in. The lookup is exact and minds the case, so both "DR" and "Dr"
    // are listed.
    static const QHash<QString, Direction> words{
        {u"收入"_s, Direction::income},  {u"收"_s, Direction::income},      {u"转入"_s, Direction::income},
        {u"贷"_s, Direction::income},    {u"贷方"_s, Direction::income},    {u"已收入"_s, Direction::income},
        {u"存入"_s, Direction::income},  {u"入"_s, Direction::income},      {u"支出"_s, Direction::expense},
        {u"支"_s, Direction::expense},   {u"转出"_s, Direction::expense},   {u"借"_s, Direction::expense},
        {u"借方"_s, Direction::expense}, {u"已支出"_s, Direction::expense}, {u"支取"_s, Direction::expense},
        {u"出"_s, Direction::expense},   {u"DR"_s, Direction::expense},     {u"Dr"_s, Direction::expense},
        {u"CR"_s, Direction::income},    {u"Cr"_s, Direction::income},      {u"收款"_s, Direction::income},
        {u"进账"_s, Direction::income},  {u"入账"_s, Direction::income},    {u"进"_s, Direction::income},
        {u"付款"_s, Direction::expense}, {u"出账"_s, Direction::expense},   {u"付"_s, Direction::expense},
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

// Reads a cell of a direction column, where more may be said than the bare words of wordOf. Unlike
// directionWord it accepts longer text and can answer neutral, for lines that count as neither
// income nor spending.
Direction directionCell(QStringView text) {
    const QString t = text.trimmed().toString();
    if (const Direction word = wordOf(t); word != Direction::unknown) return word;
    static const QSet<QString> expense{u"消费"_s, u"付出"_s};
    static const QSet<QString> income{u"退款"_s};
    static const QSet<QString> neutral{u"不计收支"_s, u"不计入收支"_s, u"/"_s, u"-"_s, u"—"_s, u"其他"_s};
    if (expense.contains(t)) return Direction::expense;
    if (income.contains(t)) return Direction::income;
    // Has to come before the two searches below: "不计入支出" contains "支出" but says that the line does
    // not count as spending.
    if (neutral.contains(t) || t.contains(u"不计"_s)) return Direction::neutral;
    if (t.contains(u"支出"_s)) return Direction::expense;
    if (t.contains(u"收入"_s)) return Direction::income;
    return Direction::unknown;
}

// Guesses the direction from a transaction type, which is looser evidence than a direction column.
// The tests run from special to general, and text that fits none of them stays unknown.
Direction kindDirection(QStringView text) {
    const QString t = text.trimmed().toString();
    if (t.isEmpty()) return Direction::unknown;
    // A neutral answer is passed over, because "其他" or "/" as a type merely says nothing about the
    // direction. The tests below still get their turn.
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
    // Covers charges the list does not name, such as "电费".
    if (t.endsWith(u'费')) return Direction::expense;
    static const QStringList in{u"工资"_s,     u"薪资"_s, u"奖金"_s, u"结息"_s,
                                u"利息收入"_s, u"收款"_s, u"卖出"_s};
    for (const QString& word : in)
        if (t.contains(word)) return Direction::income;
    return Direction::unknown;
}

// Accepts exactly one character after trimming, so "-5" is no sign cell and is left to readFigure.
// The character is folded first, so other written forms count as far as foldedFigureChar maps them
// to "+" or "-".
Direction signCell(QStringView text) {
    const QStringView t = text.trimmed();
    if (t.size() != 1) return Direction::unknown;
    const QChar c = foldedFigureChar(t.front());
    if (c == u'+') return Direction::income;
    if (c == u'-') return Direction::expense;
    return Direction::unknown;
}

Direction nameDirection(QStringView name) {
    const QString key = headerKey(name);
    if (key.isEmpty()) return Direction::unknown;
    // A share per head is what the user has to pay, so the role alone settles it, before the words
    // of the name are searched.
    if (const std::optional<ColumnRole> role = roleOfHeader(name); role == ColumnRole::share)
        return Direction::expense;
    // Money in first: 退款金额 and 实收 name money coming back or in.
    static const QStringList in{u"收款"_s, u"收入"_s, u"实收"_s, u"到账"_s, u"入账"_s, u"实发"_s, u"应发"_s,
                                u"工资"_s, u"薪"_s,   u"报销"_s, u"退款"_s, u"返现"_s, u"收益"_s};
    for (const QString& word : in)
        if (key.contains(word)) return Direction::income;
    static const QStringList out{u"付款"_s, u"支付"_s, u"支出"_s, u"消费"_s, u"缴费"_s, u"缴纳"_s, u"应还"_s,
                                 u"还款"_s, u"扣款"_s, u"实付"_s, u"实缴"_s, u"花费"_s, u"应缴"_s, u"花销"_s};
    for (const QString& word : out)
        if (key.contains(word)) return Direction::expense;
    return Direction::unknown;
}

// Tells from a status whether the line's money moved. The default is moved, also for an empty cell
// or a word not known here, so a status that means no money has to be listed to have an effect.
Status statusOf(QStringView text) {
    QString t = text.trimmed().toString();
    t.remove(u' ');
    if (t.isEmpty()) return Status::moved;
    // Money back on a purchase, in part or not yet whole: how much moved is not told.
    for (const QString& word : {u"部分退款"_s, u"退款中"_s, u"退款处理中"_s})
        if (t.contains(word)) return Status::partlyRefunded;
    // Asked before the test for "已退款" at the start, so "已退款(全额退款)" is a full refund and not a
    // partial one.
    if (t.contains(u"全额退款"_s)) return Status::refunded;
    static const QStringList none{u"关闭"_s,   u"未到期"_s, u"失败"_s,     u"取消"_s,   u"撤销"_s,
                                  u"已撤回"_s, u"待付款"_s, u"等待付款"_s, u"未付款"_s, u"未支付"_s,
                                  u"待支付"_s, u"待还款"_s, u"未还款"_s,   u"未出账"_s, u"待审批"_s,
                                  u"审批中"_s, u"已驳回"_s, u"未通过"_s,   u"已拒绝"_s, u"待发放"_s,
                                  u"未发放"_s, u"已作废"_s, u"作废"_s,     u"无效"_s};
    // These words are searched anywhere in the text, so "交易关闭" and "退款失败" both mean that no money
    // moved.
    for (const QString& word : none)
        if (t.contains(word)) return Status::none;
    // 已退款 with or without the sum given back: a refund of the line's own money, whole or in part
    // (its own refund line reads 退款成功).
    if (t.startsWith(u"已退款"_s) || t == u"退款"_s) return Status::partlyRefunded;
    return Status::moved;
}

namespace {

// The words a status column is known by when its name is not (交易成功, 交易关闭, 未到期): each one
// says whether money moved.
bool isStatusWord(const QString& word) {
    static const QStringList moved{
        u"成功"_s,   u"完成"_s, u"已还"_s,   u"已入账"_s, u"到账"_s,   u"已支付"_s, u"已付款"_s,
        u"已转账"_s, u"收钱"_s, u"已收款"_s, u"已存入"_s, u"结清"_s,   u"已发放"_s, u"已报销"_s,
        u"已缴"_s,   u"已扣"_s, u"已结算"_s, u"已签收"_s, u"已发货"_s, u"已通过"_s, u"已打款"_s};
    // Any answer but moved comes from a word statusOf knows. Moved is also its answer for unknown
    // text, so it proves nothing, and the word then has to match the list above.
    if (statusOf(word) != Status::moved) return true;
    for (const QString& w : moved)
        if (word.contains(w)) return true;
    return false;
}

// A short word whose every character could say a direction: 进 and 出, 借记 and 贷记, 收方 and 付方.
bool looksLikeDirection(const QString& word) {
    // One marked character is enough: "借记" passes through "借", although "记" is not among the
    // marks. The length limit keeps longer phrases that happen to contain such a character out.
    if (word.size() > 3) return false;
    static const QString marks = u"收支付进出入借贷存取"_s;
    return std::any_of(word.cbegin(), word.cend(), [](QChar c) { return marks.contains(c); });
}

}  // namespace

// Sorts one cell by what it looks like, without regard to its column. The order matters:
// placeholders and lone signs go first, then text without digits, then overlong numbers, then
// figures, and dates only where the figure does not already look like money.
CellKind cellKind(const QString& text) {
    const QString t = text.trimmed();
    // "-" is let through because in a column of signs it means money out. columnRolesOf sorts out
    // the columns where it only marks an empty cell.
    if (isPlaceholder(t) && t != u"-"_s) return CellKind::empty;
    if (signCell(t) != Direction::unknown) return CellKind::sign;
    const auto digits =
        std::count_if(t.cbegin(), t.cend(), [](QChar c) { return foldedFigureChar(c).isDigit(); });
    if (digits == 0) return t.size() <= 6 ? CellKind::word : CellKind::text;
    // A card, account or order number: no figure of a bill has that many digits.
    if (digits > 13) return CellKind::number;
    if (const std::optional<Figure> figure = readFigure(t)) {
        // A whole number of eight digits or more is a date (20261102), a card or an order number.
        const QString bare = folded(t);
        // Decimals are counted from the last point up to the first character that is no digit, so
        // a trailing mark does not disturb it: "18.00元" has two.
        const qsizetype point = bare.lastIndexOf(u'.');
        qsizetype decimals = 0;
        if (point >= 0)
            while (point + 1 + decimals < bare.size() && bare[point + 1 + decimals].isDigit()) ++decimals;
        const bool written = !figure->currency.isEmpty() || bare.contains(u',') ||
                             figure->sign == Figure::Sign::debit || figure->sign == Figure::Sign::credit;
        // A plain whole number is not taken for money, as it may be a count or an identifier:
        // "18元", "1,200" and "18.5" are money, while "18" is not. More than two decimals, as in a
        // rate like "7.1234", do not count as money either.
        if (written || (decimals >= 1 && decimals <= 2)) return CellKind::money;
        if (parseDateTime(t)) return CellKind::date;
        return CellKind::number;
    }
    if (parseDateTime(t)) return CellKind::date;
    if (parseTimeOnly(t)) return CellKind::time;
    return CellKind::text;
}

namespace {

// The roles whose column holds the money a line moved, or a part of it that decides it.
bool isAmountRole(ColumnRole role) {
    switch (role) {
        case ColumnRole::amount:
        case ColumnRole::postedAmount:
        case ColumnRole::foreignAmount:
        case ColumnRole::valueAmount:
        case ColumnRole::paid:
        case ColumnRole::share:
        case ColumnRole::income:
        case ColumnRole::expense:
            return true;
        default:
            return false;
    }
}

// What one column's cells hold, over the rows looked at.
struct CellCounts {
    // The cells that are not empty, whatever their kind; the other counts are weighed against this
    // one.
    int filled = 0;
    int dates = 0;
    int money = 0;
    int signs = 0;
    int plus = 0;
    int words = 0;
    // A figure written with a sign or a DR/CR mark.
    int signedFigures = 0;
    // The distinct words, up to a few more than any column of words has.
    QStringList distinct;
};

CellCounts countCells(const QList<QStringList>& rows, int column) {
    CellCounts c;
    for (const QStringList& row : rows) {
        // Rows may be shorter than the header; a missing cell is treated like an empty one.
        if (column >= row.size()) continue;
        const QString& text = row[column];
        const CellKind kind = cellKind(text);
        if (kind == CellKind::empty) continue;
        ++c.filled;
        switch (kind) {
            case CellKind::date:
                ++c.dates;
                break;
            case CellKind::money:
                ++c.money;
                break;
            case CellKind::sign:
                ++c.signs;
                // Counted apart because a column of nothing but "-" may just be marking empty
                // cells.
                if (signCell(text) == Direction::income) ++c.plus;
                break;
            case CellKind::word:
                ++c.words;
                break;
            default:
                break;
        }
        // Numbers are looked at as well as money, since a whole figure like "-100" can come out as
        // a number and still carries a sign.
        if (kind == CellKind::money || kind == CellKind::number) {
            const std::optional<Figure> figure = readFigure(text);
            if (figure && figure->sign != Figure::Sign::none) ++c.signedFigures;
        }
        if (kind == CellKind::word || kind == CellKind::sign) {
            const QString word = text.trimmed();
            // Stopping at nine keeps the list short and still lets the largest limit asked for,
            // eight, fail when there are more.
            if (!c.distinct.contains(word) && c.distinct.size() < 9) c.distinct << word;
        }
    }
    return c;
}

}  // namespace

// Decides in stages: names first, then cells for the columns without a role, then the money
// columns together, and last a lone charge. Money columns wait because each one's role depends on
// how many others there are. The result has one verdict per header, in the same order; cells
// beyond the header are not looked at.
QList<ColumnVerdict> columnRolesOf(const QStringList& header, const QList<QStringList>& rows) {
    const int n = int(header.size());
    QList<ColumnVerdict> verdicts(n);
    QList<CellCounts> counts;
    counts.reserve(n);
    for (int i = 0; i < n; ++i) {
        verdicts[i].role = roleOfHeader(header[i]);
        counts << countCells(rows, i);
    }
    // Amounts that carry a sign or a mark, and a direction the names give, tell a line's direction
    // without a column of words.
    bool signedAmounts = false;
    bool namedDirection = false;
    // Done in a loop of its own and from names alone, so the verdicts below do not depend on the
    // order of the columns.
    for (int i = 0; i < n; ++i) {
        if (!verdicts[i].role) continue;
        const ColumnRole role = *verdicts[i].role;
        if (isAmountRole(role) && counts[i].signedFigures > 0) signedAmounts = true;
        if (role == ColumnRole::direction || role == ColumnRole::income || role == ColumnRole::expense)
            namedDirection = true;
    }
    // More than half, and never for a column without filled cells: 3 of 4 passes, 2 of 4 does not.
    // A few stray cells therefore do not spoil a column.
    const auto most = [](int part, int of) { return of > 0 && part * 2 > of; };
    QList<int> figures;
    for (int i = 0; i < n; ++i) {
        ColumnVerdict& v = verdicts[i];
        const CellCounts& c = counts[i];
        if (v.role) {
            // A direction column of signs, whatever its name.
            if (v.role == ColumnRole::direction && c.filled > 0 && c.signs == c.filled) v.signs = true;
            continue;
        }
        const bool moneyName = headerNamesMoney(header[i]);
        // Comes before the money tests because headerCurrency takes any three-letter unit for a
        // currency code, so "(kWh)" would pass as naming money as well.
        if (headerNamesMeasure(header[i])) {
            v.role = ColumnRole::quantity;
        } else if (most(c.dates, c.filled)) {
            v.role = ColumnRole::date;
        } else if (most(c.money, c.filled) || (moneyName && c.money > 0)) {
            // Only noted here; whether it is the amount or an unknown column is decided once all
            // such columns are known.
            figures << i;
            continue;
        } else if (c.filled > 0 && c.signs == c.filled && c.plus > 0) {
            // At least one "+" was required, since a column of "-" alone could equally be one of
            // blanks.
            v.role = ColumnRole::direction;
            v.signs = true;
        } else if (c.filled > 0 && c.words == c.filled && c.distinct.size() <= 4 &&
                   std::all_of(c.distinct.cbegin(), c.distinct.cend(),
                               [](const QString& w) { return directionCell(w) != Direction::unknown; }) &&
                   std::any_of(c.distinct.cbegin(), c.distinct.cend(), [](const QString& w) {
                       // A column that holds nothing but "其他" passes the test above as neutral,
                       // yet tells no direction; one real income or expense word is needed.
                       const Direction d = directionCell(w);
                       return d == Direction::income || d == Direction::expense;
                   })) {
            v.role = ColumnRole::direction;
        } else if (c.filled > 0 && c.words == c.filled && c.distinct.size() <= 8 &&
                   std::all_of(c.distinct.cbegin(), c.distinct.cend(), isStatusWord)) {
            v.role = ColumnRole::status;
        } else if (!namedDirection && !signedAmounts && c.filled > 0 && c.words == c.filled &&
                   c.distinct.size() >= 2 && c.distinct.size() <= 3 &&
                   std::all_of(c.distinct.cbegin(), c.distinct.cend(), looksLikeDirection)) {
            // The words look like directions, but directionCell does not know them all, for
            // example "借记" and "贷记". The column is reported as unknown instead of guessed, and
            // only where neither a column name nor signed amounts tell the direction.
            v.unknown = true;
        } else if (moneyName && c.filled == 0) {
            // The name says money but no cell is filled, so there is nothing to check it against.
            // This is recorded apart and does not count as decided by cells.
            v.moneyByName = true;
        }
        v.byCells = v.role.has_value() || v.unknown;
    }
    // Figures of money under a name the table lacks: the amount where the table names none (a value
    // before discounts or in another currency is none) and they are one column; else columns whose
    // role is not known.
    const bool amountNamed = std::any_of(verdicts.cbegin(), verdicts.cend(), [](const ColumnVerdict& v) {
        // Order values and foreign amounts are left out, so a money column without a role can
        // still become the amount beside them.
        return v.role && isAmountRole(*v.role) && v.role != ColumnRole::valueAmount &&
               v.role != ColumnRole::foreignAmount;
    });
    for (const int i : std::as_const(figures)) {
        verdicts[i].byCells = true;
        // With two such columns there is no telling which one is the amount, so both are marked
        // unknown and neither is chosen.
        if (!amountNamed && figures.size() == 1)
            verdicts[i].role = ColumnRole::amount;
        else
            verdicts[i].unknown = true;
    }
    // A charge named by its end alone (电费, 话费) where nothing else is money: the bill's amount.
    if (!amountNamed && figures.isEmpty()) {
        // Only charges outside the table count, and only with at least one money cell. A table
        // with "用电量" and "电费" gets "电费" as its amount; with both "水费" and "电费" there is no single
        // one, and they stay fees.
        QList<int> charges;
        for (int i = 0; i < n; ++i)
            if (verdicts[i].role == ColumnRole::fee && !roleOfName(header[i]) && counts[i].money > 0)
                charges << i;
        if (charges.size() == 1) {
            verdicts[charges.first()].role = ColumnRole::amount;
            verdicts[charges.first()].byCells = true;
        }
    }
    return verdicts;
}

// Words the reason given for a column that is left out. A column with a blank header, or one
// beyond the header, is named by its place counted from one, so index 2 is shown as 3. The index
// must not be negative, since only the upper end is checked.
QString unknownColumnReason(const QStringList& header, int column) {
    const QString name = column < header.size() ? header[column].trimmed() : QString();
    if (name.isEmpty()) return u"无法确定第 %1 列的含义，未导入"_s.arg(column + 1);
    return u"无法确定「%1」列的含义，未导入"_s.arg(name);
}

}  // namespace bill
