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
    // Everyday words of the personal categories, spending and income.
    {u"生活费", u"家庭"},    {u"孝敬", u"家庭"},      {u"纸巾", u"日用"},   {u"洗衣液", u"日用"},
    {u"牙膏", u"日用"},      {u"份子钱", u"社交"},    {u"随礼", u"社交"},   {u"约会", u"恋爱"},
    {u"香烟", u"烟酒"},      {u"买烟", u"烟酒"},      {u"啤酒", u"烟酒"},   {u"白酒", u"烟酒"},
    {u"游戏", u"游戏/充值"}, {u"演唱会", u"影视/音乐"}, {u"旅游", u"旅游/出行"}, {u"酒店", u"旅游/出行"},
    {u"洗车", u"汽车"},      {u"车保养", u"汽车"},    {u"口红", u"美妆/护理"}, {u"面膜", u"美妆/护理"},
    {u"护肤", u"美妆/护理"}, {u"私教", u"健身"},      {u"瑜伽", u"健身"},   {u"耳机", u"数码"},
    {u"充电器", u"数码"},    {u"打印", u"办公/文具"}, {u"复印", u"办公/文具"}, {u"文具", u"办公/文具"},
    {u"修手机", u"维修"},    {u"修电脑", u"维修"},    {u"保费", u"保险"},   {u"车险", u"保险"},
    {u"学费", u"教育"},      {u"培训", u"教育"},      {u"网课", u"教育"},   {u"捐款", u"公益/捐款"},
    {u"奶粉", u"母婴"},      {u"尿不湿", u"母婴"},    {u"鲜花", u"鲜花/绿植"}, {u"绿植", u"鲜花/绿植"},
    {u"劳务费", u"劳务报酬"}, {u"基金", u"投资收益"}, {u"股票", u"投资收益"}, {u"分红", u"股权分红"},
    {u"年终奖", u"奖金"},    {u"绩效", u"奖金"},      {u"余额宝", u"理财"}, {u"退款", u"返现/报销"},
    {u"房租", u"租金"},      {u"收租", u"租金"},      {u"公积金", u"公积金提取"}, {u"押金", u"押金退回"},
    {u"彩票", u"中奖"},      {u"赠与", u"继承/赠与"}, {u"遗产", u"继承/赠与"}, {u"理赔", u"保险理赔"},
    {u"积分", u"积分兑换"},   {u"看病", u"医疗"},      {u"买药", u"医疗"},   {u"挂号", u"医疗"},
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
