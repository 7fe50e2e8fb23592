#include "base/record_category_choice.h"

#include "base/ledger_categories.h"

#include <algorithm>

namespace {

struct MerchantRow {
    const char16_t* word;
    const char16_t* category;
};

// Words the keyword tables leave out; a row applies only when its category is a preset of the
// record's kind and direction.
constexpr MerchantRow kMerchants[] = {
    {u"瑞幸", u"餐饮"},      {u"星巴克", u"餐饮"},    {u"麦当劳", u"餐饮"}, {u"肯德基", u"餐饮"},
    {u"喜茶", u"餐饮"},      {u"奶茶", u"餐饮"},      {u"咖啡", u"餐饮"},   {u"早餐", u"餐饮"},
    {u"午饭", u"餐饮"},      {u"午餐", u"餐饮"},      {u"晚饭", u"餐饮"},   {u"晚餐", u"餐饮"},
    {u"夜宵", u"餐饮"},      {u"外卖", u"餐饮"},      {u"饿了么", u"餐饮"}, {u"美团外卖", u"餐饮"},
    {u"滴滴", u"交通"},      {u"打车", u"交通"},      {u"地铁", u"交通"},   {u"公交", u"交通"},
    {u"高铁", u"交通"},      {u"火车", u"交通"},      {u"加油", u"交通"},   {u"停车", u"交通"},
    {u"淘宝", u"购物"},      {u"京东", u"购物"},      {u"拼多多", u"购物"}, {u"天猫", u"购物"},
    {u"超市", u"日用"},      {u"房租", u"房租"},      {u"话费", u"通讯"},   {u"电影", u"影视/音乐"},
    {u"顺丰", u"快递/物流"}, {u"快递", u"快递/物流"}, {u"医院", u"医疗"},   {u"药店", u"医疗"},
    {u"健身房", u"健身"},    {u"红包", u"社交"},      {u"请客", u"社交"},   {u"猫粮", u"宠物"},
    {u"狗粮", u"宠物"},      {u"工资", u"工资"},
};

std::optional<QString> longestFound(const QString& text, QStringList names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& name : names)
        if (!name.trimmed().isEmpty() && text.contains(name)) return name;
    return std::nullopt;
}

}  // namespace

std::optional<QString> chooseRecordCategory(const QString& text, const QStringList& ownNames, bool isBusiness,
                                            bool isExpense) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    if (auto own = longestFound(trimmed, ownNames)) return own;
    QStringList presets;
    for (const LedgerCategory& category : presetCategories(isBusiness, isExpense))
        presets.append(category.name.toString());
    if (auto preset = longestFound(trimmed, presets)) return preset;
    if (auto guessed = guessRecordCategory(trimmed, isBusiness, isExpense)) return guessed;
    for (const MerchantRow& row : kMerchants) {
        const QString category = QString::fromUtf16(row.category);
        if (trimmed.contains(QString::fromUtf16(row.word)) && presets.contains(category)) return category;
    }
    return std::nullopt;
}
