#include "base/record_category_choice.h"

#include "base/ledger_categories.h"

#include <algorithm>
#include <array>

namespace {

// Words the keyword tables leave out; a row applies only when its category is a preset of the
// record's kind and direction.
// clang-format off
constexpr RecordCategoryWord kWords[] = {
    {u"瑞幸", u"餐饮"},       {u"星巴克", u"餐饮"},     {u"麦当劳", u"餐饮"},     {u"肯德基", u"餐饮"},
    {u"喜茶", u"餐饮"},       {u"早餐", u"餐饮"},       {u"午饭", u"餐饮"},       {u"午餐", u"餐饮"},
    {u"晚饭", u"餐饮"},       {u"晚餐", u"餐饮"},       {u"夜宵", u"餐饮"},       {u"饿了么", u"餐饮"},
    {u"美团外卖", u"餐饮"},   {u"蛋糕", u"餐饮"},       {u"包子", u"餐饮"},       {u"豆浆", u"餐饮"},
    {u"打个车", u"交通"},     {u"打了个车", u"交通"},   {u"打了车", u"交通"},     {u"顺丰", u"快递/物流"},
    {u"健身房", u"健身"},     {u"红包", u"社交"},       {u"请客", u"社交"},       {u"猫粮", u"宠物"},
    {u"狗粮", u"宠物"},       {u"狗狗", u"宠物"},       {u"猫咪", u"宠物"},
    // Everyday words of the personal categories, spending and income.
    {u"生活费", u"家庭"},     {u"孝敬", u"家庭"},       {u"纸巾", u"日用"},       {u"洗衣液", u"日用"},
    {u"牙膏", u"日用"},       {u"份子", u"社交"},       {u"随礼", u"社交"},       {u"约会", u"恋爱"},
    {u"香烟", u"烟酒"},       {u"买烟", u"烟酒"},       {u"啤酒", u"烟酒"},       {u"白酒", u"烟酒"},
    {u"游戏充值", u"游戏/充值"}, {u"演唱会", u"影视/音乐"}, {u"旅游", u"旅游/出行"},  {u"酒店", u"旅游/出行"},
    {u"洗车", u"汽车"},       {u"车保养", u"汽车"},     {u"口红", u"美妆/护理"},  {u"面膜", u"美妆/护理"},
    {u"护肤", u"美妆/护理"},  {u"私教", u"健身"},       {u"瑜伽", u"健身"},       {u"耳机", u"数码"},
    {u"充电器", u"数码"},     {u"显示器", u"数码"},     {u"打印", u"办公/文具"},  {u"复印", u"办公/文具"},
    {u"文具", u"办公/文具"},  {u"修手机", u"维修"},     {u"修电脑", u"维修"},     {u"保费", u"保险"},
    {u"车险", u"保险"},       {u"学费", u"教育"},       {u"培训", u"教育"},       {u"网课", u"教育"},
    {u"捐款", u"公益/捐款"},  {u"奶粉", u"母婴"},       {u"尿不湿", u"母婴"},     {u"鲜花", u"鲜花/绿植"},
    {u"绿植", u"鲜花/绿植"},  {u"看病", u"医疗"},       {u"买药", u"医疗"},       {u"挂号", u"医疗"},
    {u"劳务费", u"劳务报酬"}, {u"基金", u"投资收益"},   {u"股票", u"投资收益"},   {u"分红", u"股权分红"},
    {u"年终奖", u"奖金"},     {u"绩效", u"奖金"},       {u"余额宝", u"理财"},     {u"退款", u"返现/报销"},
    {u"退了我", u"返现/报销"}, {u"退给我", u"返现/报销"}, {u"退我", u"返现/报销"},  {u"返了", u"返现/报销"},
    {u"返给我", u"返现/报销"}, {u"房租", u"租金"},       {u"收租", u"租金"},       {u"公积金", u"公积金提取"},
    {u"押金", u"押金退回"},   {u"彩票", u"中奖"},       {u"赠与", u"继承/赠与"},  {u"遗产", u"继承/赠与"},
    {u"理赔", u"保险理赔"},   {u"积分", u"积分兑换"},   {u"工资", u"工资"},
    // Everyday things said as they are bought.
    {u"显卡", u"数码"},       {u"U盘", u"数码"},        {u"硬盘", u"数码"},       {u"内存条", u"数码"},
    {u"头发", u"美妆/护理"},  {u"剪发", u"美妆/护理"},  {u"烫发", u"美妆/护理"},  {u"染发", u"美妆/护理"},
    {u"理了个发", u"美妆/护理"}, {u"束花", u"鲜花/绿植"}, {u"花束", u"鲜花/绿植"}, {u"民宿", u"旅游/出行"},
    {u"宾馆", u"旅游/出行"},  {u"利息", u"理财"},       {u"网费", u"通讯"},       {u"宽带", u"通讯"},
    {u"投影仪", u"数码"},     {u"钢化膜", u"数码"},     {u"贴膜", u"数码"},       {u"换屏", u"维修"},
    {u"牛奶", u"餐饮"},
    // A shop's premises: 面 there is no noodle (铺面租金).
    {u"铺面", u"房租"},       {u"门面", u"房租"},       {u"店面", u"房租"},
};
// clang-format on

// Everyday words that hold a one-character keyword and are no such thing (面试 is no noodle, 粉丝 no
// rice noodle): a keyword of one character inside one of them is not looked at.
constexpr QStringView kOtherWords[] = {u"面试", u"见面", u"面积",   u"表面", u"路面", u"地面", u"面子",
                                       u"面对", u"当面", u"洗衣粉", u"粉丝", u"粉底", u"饭卡"};

// True when an everyday word of kOtherWords holds the text's character at `at`.
bool insideOtherWord(const QString& text, qsizetype at) {
    for (const QStringView other : kOtherWords)
        for (qsizetype from = std::max<qsizetype>(0, at - other.size() + 1); from <= at; ++from)
            if (QStringView(text).mid(from).startsWith(other)) return true;
    return false;
}

// Where the text holds `keyword` other than inside one of kOtherWords; -1 when nowhere.
qsizetype foundAlone(const QString& text, QStringView keyword) {
    for (qsizetype at = text.indexOf(keyword); at >= 0; at = text.indexOf(keyword, at + 1))
        if (keyword.size() > 1 || !insideOtherWord(text, at)) return at;
    return -1;
}

QStringList longestFirst(QStringList names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return names;
}

std::optional<QString> longestFound(const QString& text, const QStringList& longestFirstNames) {
    for (const QString& name : longestFirstNames)
        if (!name.trimmed().isEmpty() && text.contains(name)) return name;
    return std::nullopt;
}

// The preset names of the four ledger kinds and directions, longest first (personal spending first).
std::array<QStringList, 4> allPresetNames() {
    std::array<QStringList, 4> all;
    for (const bool business : {false, true}) {
        for (const bool expense : {false, true}) {
            QStringList list;
            for (const LedgerCategory& category : presetCategories(business, expense))
                list.append(category.name.toString());
            all[size_t(business) * 2 + size_t(expense)] = longestFirst(list);
        }
    }
    return all;
}

// The preset names of a ledger kind and direction, longest first, made once.
const QStringList& presetNames(bool isBusiness, bool isExpense) {
    static const std::array<QStringList, 4> names = allPresetNames();
    return names[size_t(isBusiness) * 2 + size_t(isExpense)];
}

// A word of a table found in the text.
struct Found {
    qsizetype length = 0;
    qsizetype at = 0;
    QString category;
    // The longer word wins, then the earlier one; a word found first keeps its place on a full tie.
    bool beats(const Found& other) const {
        return length != other.length ? length > other.length : at < other.at;
    }
};

}  // namespace

std::span<const RecordCategoryWord> recordCategoryWords() {
    return kWords;
}

std::optional<QString> chooseRecordCategory(const QString& text, const QStringList& ownNames, bool isBusiness,
                                            bool isExpense) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    if (auto own = longestFound(trimmed, longestFirst(ownNames))) return own;
    const QStringList& presets = presetNames(isBusiness, isExpense);
    if (auto preset = longestFound(trimmed, presets)) return preset;
    std::optional<Found> best;
    const auto consider = [&](QStringView word, QStringView category) {
        // Most words are not in the text: that test goes first.
        const qsizetype at = word.isEmpty() ? -1 : foundAlone(trimmed, word);
        if (at < 0) return;
        if (std::none_of(presets.begin(), presets.end(), [&](const QString& p) { return p == category; }))
            return;
        const Found found{word.size(), at, category.toString()};
        if (!best || found.beats(*best)) best = found;
    };
    for (const CategoryKeywordRow& row : categoryKeywords(isBusiness, isExpense))
        for (const QStringView keyword : row.keywords()) consider(keyword, row.category);
    for (const RecordCategoryWord& row : kWords) consider(row.word, row.category);
    if (!best) return std::nullopt;
    return best->category;
}
