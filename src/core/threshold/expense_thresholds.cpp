/*
 * Holds the rules for monthly thresholds as plain computation, without network or files. The
 * default table feeds the lookups and completeExpenseThresholds, which turns whatever was read
 * into the full map; row order and sums then walk that map in its entry order. ExpenseThresholds
 * keeps a list for the order and a hash from category to list position for lookups, and set and
 * remove must keep the two in step.
 */
#include "core/threshold/expense_thresholds.h"

#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kCustomIcon = u"label_outline"_s;
constexpr qint64 kCustomYuan = 100;

}  // namespace

const QList<ExpenseThresholdDefault>& expenseThresholdDefaults() {
    // Built at the first call and unchanged afterwards, so the row pointers that defaultRow hands
    // out stay valid.
    static const QList<ExpenseThresholdDefault> table{
        {u"餐饮"_s, 1500, u"restaurant"_s},
        {u"交通"_s, 300, u"directions_bus"_s},
        {u"购物"_s, 800, u"shopping_cart"_s},
        {u"快递/物流"_s, 100, u"local_shipping"_s},
        {u"居住"_s, 2500, u"home"_s},
        {u"家庭"_s, 500, u"family_restroom"_s},
        {u"水电燃气"_s, 300, u"water_drop"_s},
        {u"日用"_s, 300, u"shopping_bag"_s},
        {u"社交"_s, 500, u"people"_s},
        {u"恋爱"_s, 800, u"favorite"_s},
        {u"烟酒"_s, 300, u"smoking_rooms"_s},
        {u"娱乐"_s, 400, u"sports_esports"_s},
        {u"游戏/充值"_s, 200, u"videogame_asset"_s},
        {u"影视/音乐"_s, 100, u"movie"_s},
        {u"旅游/出行"_s, 500, u"flight"_s},
        {u"汽车"_s, 500, u"time_to_leave"_s},
        {u"服饰"_s, 500, u"checkroom"_s},
        {u"美妆/护理"_s, 300, u"face"_s},
        {u"健身"_s, 200, u"fitness_center"_s},
        {u"通讯"_s, 100, u"phone_iphone"_s},
        {u"数码"_s, 200, u"computer"_s},
        {u"医疗"_s, 200, u"local_hospital"_s},
        {u"办公/文具"_s, 100, u"create"_s},
        {u"维修"_s, 200, u"build"_s},
        {u"副业"_s, 0, u"work_history"_s},
        {u"创业"_s, 0, u"rocket_launch"_s},
        {u"保险"_s, 300, u"verified_user"_s},
        {u"教育"_s, 300, u"school"_s},
        {u"公益/捐款"_s, 100, u"volunteer_activism"_s},
        {u"宠物"_s, 200, u"pets"_s},
        {u"母婴"_s, 300, u"child_care"_s},
        {u"鲜花/绿植"_s, 100, u"local_florist"_s},
        {u"水果"_s, 200, u"eco"_s},
        {u"AI工具"_s, 50, u"auto_awesome"_s},
    };
    return table;
}

namespace {

const ExpenseThresholdDefault* defaultRow(const QString& category) {
    const QList<ExpenseThresholdDefault>& table = expenseThresholdDefaults();
    const auto found = std::find_if(table.begin(), table.end(), [&](const ExpenseThresholdDefault& row) {
        return row.category == category;
    });
    return found == table.end() ? nullptr : &*found;
}

}  // namespace

std::optional<Money> defaultExpenseThreshold(const QString& category) {
    const ExpenseThresholdDefault* row = defaultRow(category);
    // No row gives no value, which differs from a default of 0: 副业 comes back as a Money of zero.
    if (!row) return std::nullopt;
    return Money::fromYuan(row->yuan);
}

Money customExpenseThreshold() {
    return Money::fromYuan(kCustomYuan);
}

QString expenseThresholdIcon(const QString& category) {
    const ExpenseThresholdDefault* row = defaultRow(category);
    return row ? row->icon : kCustomIcon;
}

std::optional<Money> ExpenseThresholds::value(const QString& category) const {
    const auto found = index_.constFind(category);
    if (found == index_.constEnd()) return std::nullopt;
    // The stored position is used without a check, so index_ has to match entries_ exactly.
    return entries_[*found].second;
}

QStringList ExpenseThresholds::categories() const {
    QStringList names;
    names.reserve(entries_.size());
    for (const auto& [category, value] : entries_) names << category;
    return names;
}

void ExpenseThresholds::set(const QString& category, Money value) {
    const auto found = index_.constFind(category);
    if (found != index_.constEnd()) {
        entries_[*found].second = value;
        return;
    }
    // The size before the append is the new entry's position, so this line must come before the
    // next one: with 34 entries present, the new one gets position 34.
    index_.insert(category, entries_.size());
    entries_.append({category, value});
}

void ExpenseThresholds::remove(const QString& category) {
    const auto found = index_.constFind(category);
    if (found == index_.constEnd()) return;
    // Entries behind the removed one move down by one, so the hash is rebuilt: removing position 1
    // of 4 turns positions 2 and 3 into 1 and 2. `found` points into index_ and has to be used
    // before the clear.
    entries_.removeAt(*found);
    index_.clear();
    for (qsizetype i = 0; i < entries_.size(); ++i) index_.insert(entries_[i].first, i);
}

Money ExpenseThresholds::total() const {
    Money sum;
    for (const auto& [category, value] : entries_) sum += value;
    return sum;
}

ExpenseThresholds completeExpenseThresholds(ExpenseThresholds read,
                                            const std::optional<QStringList>& custom) {
    // Presence decides, not the amount, so a threshold saved as 0 is kept. A map that holds only
    // 餐饮 at 0 keeps it in first place and gains the other 33 defaults behind it.
    for (const ExpenseThresholdDefault& row : expenseThresholdDefaults())
        if (!read.contains(row.category)) read.set(row.category, Money::fromYuan(row.yuan));
    if (!custom) return read;
    // categories() returns a separate list of names, so remove can change the map during the loop.
    for (const QString& category : read.categories())
        if (!defaultRow(category) && !custom->contains(category)) read.remove(category);
    // A custom category named like a default is already present by now and keeps the value it has.
    for (const QString& category : *custom)
        if (!read.contains(category)) read.set(category, customExpenseThreshold());
    return read;
}

Money totalSpentWithThreshold(const ExpenseThresholds& thresholds, const MonthlySpent& spent) {
    Money sum;
    // A category without spending adds zero. With thresholds for 餐饮 and 交通, and spending of 120 on
    // 餐饮 and 50 on a category outside the map, the sum is 120.
    for (const auto& [category, value] : thresholds.entries()) sum += spent.value(category);
    return sum;
}

QStringList expenseThresholdRowOrder(const ExpenseThresholds& thresholds, const MonthlySpent& spent) {
    QStringList withSpending;
    QStringList rest;
    for (const auto& [category, value] : thresholds.entries())
        (spent.value(category) > Money() ? withSpending : rest) << category;
    // For a map A, B, C, D with spending 0, 30, 80, 30 the result is C, B, D, A. The stable sort
    // leaves B before D, which std::sort would not guarantee.
    std::stable_sort(withSpending.begin(), withSpending.end(), [&spent](const QString& a, const QString& b) {
        return spent.value(a) > spent.value(b);
    });
    return withSpending + rest;
}

QPair<QString, QString> expenseMonthBounds(QDate day) {
    const QDate first(day.year(), day.month(), 1);
    // Going to the next month's 1st and back one day copes with months of different length: a day
    // in February 2024 leads to 2024-03-01 and then 2024-02-29. An invalid `day` gives two empty
    // strings.
    const QDate last = first.addMonths(1).addDays(-1);
    return {first.toString(u"yyyy-MM-dd"_s), last.toString(u"yyyy-MM-dd"_s)};
}

QString expenseMonthLabel(QDate day) {
    return QString::number(day.month()) + u"月"_s;
}

std::optional<Money> parseExpenseThresholdInput(const QString& text) {
    // Accepts "12", "12." and ".5"; refuses ".", "-3", "1e3" and a thirteenth integer digit. The
    // pattern sets no limit on the decimals, and Money::parse has the last word on what passes.
    static const QRegularExpression plain(u"^(\\d{1,12}(\\.\\d*)?|\\.\\d+)$"_s);
    if (!plain.match(text).hasMatch()) return std::nullopt;
    return Money::parse(text);
}

QString expenseThresholdWholeText(Money value) {
    return formatFixed(value, 0);
}
