/*
 * Holds the constant category and keyword tables and answers questions over them: whether a record
 * may use a name, which category a free text suggests, and which preset names exist. The ledger
 * kind and the direction pick one preset table and one keyword table, so both always belong to the
 * same combination. A guess walks the keyword rows from the top, passes over a row whose category
 * is not a preset of that combination, and stops at the first keyword it finds. The tables never
 * change at run time, so the functions share no mutable state and need no order of calls.
 */
#include "base/ledger_categories.h"

#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

// constinit has the table built at compile time, so static initialisers in other sources can
// already read it. The size is part of the type: a 25th row does not compile, while a missing one
// would leave an entry with a null icon and name, so the header's declaration must change together
// with the rows. A renamed preset also stops matching records that hold the old name, since
// isCategoryAllowed then accepts that name only as a custom one.
constinit const std::array<LedgerCategory, 24> personalIncomeCategories{{
    {"work"_L1, u"工资"},
    {"monetization_on"_L1, u"兼职"},
    {"handyman"_L1, u"劳务报酬"},
    {"trending_up"_L1, u"投资收益"},
    {"savings"_L1, u"股权分红"},
    {"request_quote"_L1, u"佣金"},
    {"psychology"_L1, u"咨询费"},
    {"emoji_events"_L1, u"奖金"},
    {"card_giftcard"_L1, u"红包"},
    {"laptop"_L1, u"副业"},
    {"article"_L1, u"稿费"},
    {"account_balance"_L1, u"理财"},
    {"sell"_L1, u"二手出售"},
    {"replay"_L1, u"返现/报销"},
    {"download"_L1, u"退税"},
    {"meeting_room"_L1, u"租金"},
    {"real_estate_agent"_L1, u"公积金提取"},
    {"account_balance_wallet"_L1, u"政府补贴"},
    {"key"_L1, u"押金退回"},
    {"celebration"_L1, u"中奖"},
    {"star"_L1, u"平台奖励"},
    {"family_restroom"_L1, u"继承/赠与"},
    {"health_and_safety"_L1, u"保险理赔"},
    {"loyalty"_L1, u"积分兑换"},
}};

// Only the name identifies a row; icons repeat, as card_membership does for both member rows. The
// same name can also carry another icon than in the personal table: 二手出售 has replay here and sell
// there. An icon must therefore be looked up in the table of the right ledger kind.
constinit const std::array<LedgerCategory, 45> businessIncomeCategories{{
    {"sell"_L1, u"销售货物"},
    {"handshake"_L1, u"提供服务"},
    {"restaurant"_L1, u"餐饮收入"},
    {"shopping_cart"_L1, u"商品零售收入"},
    {"precision_manufacturing"_L1, u"加工费收入"},
    {"design_services"_L1, u"设计费"},
    {"terminal"_L1, u"技术服务"},
    {"psychology"_L1, u"咨询费"},
    {"school"_L1, u"培训费收入"},
    {"handyman"_L1, u"安装维修收入"},
    {"cleaning_services"_L1, u"家政/保洁收入"},
    {"face"_L1, u"美容美发收入"},
    {"photo_camera"_L1, u"摄影/摄像收入"},
    {"local_car_wash"_L1, u"洗车/洗衣收入"},
    {"local_shipping"_L1, u"运输收入"},
    {"warehouse"_L1, u"仓储/代管收入"},
    {"request_quote"_L1, u"佣金"},
    {"support_agent"_L1, u"代理服务费"},
    {"campaign"_L1, u"广告/推广收入"},
    {"meeting_room"_L1, u"租金"},
    {"keyboard_control"_L1, u"其他业务收入"},
    {"star"_L1, u"平台奖励"},
    {"replay"_L1, u"二手出售"},
    {"recycling"_L1, u"废料收入"},
    {"card_membership"_L1, u"会员充值（预收）"},
    {"card_membership"_L1, u"会员消费结算"},
    {"request_page"_L1, u"客户预付款"},
    {"swap_horiz"_L1, u"代收代付款项"},
    {"assignment_return"_L1, u"收回欠款"},
    {"account_balance"_L1, u"借款收到"},
    {"key"_L1, u"押金收取"},
    {"add_box"_L1, u"存货盘盈"},
    {"sell"_L1, u"资产处置收入"},
    {"gavel"_L1, u"违约金收入"},
    {"savings"_L1, u"利息收入"},
    {"currency_exchange"_L1, u"汇兑收益"},
    {"trending_up"_L1, u"投资收益"},
    {"pie_chart"_L1, u"股权分红"},
    {"account_balance_wallet"_L1, u"政府补贴"},
    {"download"_L1, u"退税"},
    {"replay"_L1, u"返现/报销"},
    {"health_and_safety"_L1, u"保险理赔"},
    {"key"_L1, u"押金退回"},
    {"loyalty"_L1, u"积分兑换"},
    {"volunteer_activism"_L1, u"业主投入"},
}};

// Names are compared whole, so 保险 here and 保险费 in the business table are different categories. 副业
// also stands in the personal income table; the two do not mix, because a lookup reads the table
// of one direction only.
constinit const std::array<LedgerCategory, 35> personalExpenseCategories{{
    {"restaurant"_L1, u"餐饮"},
    {"directions_bus"_L1, u"交通"},
    {"shopping_cart"_L1, u"购物"},
    {"local_shipping"_L1, u"快递/物流"},
    {"home"_L1, u"居住"},
    {"family_restroom"_L1, u"家庭"},
    {"water_drop"_L1, u"水电燃气"},
    {"shopping_bag"_L1, u"日用"},
    {"people"_L1, u"社交"},
    {"favorite"_L1, u"恋爱"},
    {"smoking_rooms"_L1, u"烟酒"},
    {"sports_esports"_L1, u"娱乐"},
    {"videogame_asset"_L1, u"游戏/充值"},
    {"movie"_L1, u"影视/音乐"},
    {"flight"_L1, u"旅游/出行"},
    {"time_to_leave"_L1, u"汽车"},
    {"checkroom"_L1, u"服饰"},
    {"face"_L1, u"美妆/护理"},
    {"fitness_center"_L1, u"健身"},
    {"phone_iphone"_L1, u"通讯"},
    {"computer"_L1, u"数码"},
    {"local_hospital"_L1, u"医疗"},
    {"create"_L1, u"办公/文具"},
    {"build"_L1, u"维修"},
    {"work_history"_L1, u"副业"},
    {"rocket_launch"_L1, u"创业"},
    {"verified_user"_L1, u"保险"},
    {"school"_L1, u"教育"},
    {"home_work"_L1, u"房租"},
    {"volunteer_activism"_L1, u"公益/捐款"},
    {"pets"_L1, u"宠物"},
    {"child_care"_L1, u"母婴"},
    {"local_florist"_L1, u"鲜花/绿植"},
    {"eco"_L1, u"水果"},
    {"auto_awesome"_L1, u"AI工具"},
}};

// Six names are spelled exactly as in the personal table: 房租, 水电燃气, 快递/物流, 办公/文具, 通讯 and AI工具. The
// equal spelling is what lets allPresetExpenseLabels fold each pair into one label; a change to
// one side alone would list both.
constinit const std::array<LedgerCategory, 68> businessExpenseCategories{{
    {"inventory_2"_L1, u"商品采购"},
    {"category"_L1, u"原材料采购"},
    {"restaurant"_L1, u"食材采购"},
    {"local_bar"_L1, u"酒水采购"},
    {"eco"_L1, u"农资采购"},
    {"pets"_L1, u"饲料采购"},
    {"inventory"_L1, u"包装耗材"},
    {"shopping_bag"_L1, u"低值易耗品"},
    {"sync_alt"_L1, u"存货销售结转"},
    {"warning_amber"_L1, u"存货盘亏/损失"},
    {"precision_manufacturing"_L1, u"生产加工费"},
    {"handshake"_L1, u"委外加工费"},
    {"design_services"_L1, u"打样/开模费"},
    {"home_work"_L1, u"房租"},
    {"home"_L1, u"员工宿舍租金"},
    {"water_drop"_L1, u"水电燃气"},
    {"local_fire_department"_L1, u"燃料费"},
    {"apartment"_L1, u"物业费"},
    {"warehouse"_L1, u"仓储费"},
    {"storefront"_L1, u"摊位/市集费"},
    {"format_paint"_L1, u"装修/改造"},
    {"cleaning_services"_L1, u"清洁/消杀费"},
    {"badge"_L1, u"员工工资"},
    {"engineering"_L1, u"计件工资"},
    {"security"_L1, u"社保公积金"},
    {"card_giftcard"_L1, u"员工福利"},
    {"construction"_L1, u"临时用工"},
    {"school"_L1, u"员工培训"},
    {"groups"_L1, u"劳务外包费"},
    {"person_search"_L1, u"招聘费"},
    {"local_shipping"_L1, u"快递/物流"},
    {"local_shipping"_L1, u"运输费"},
    {"percent"_L1, u"平台佣金"},
    {"apps"_L1, u"平台服务费"},
    {"campaign"_L1, u"广告推广"},
    {"redeem"_L1, u"促销/样品"},
    {"event"_L1, u"展会/活动"},
    {"assignment_return"_L1, u"售后/退换货费用"},
    {"replay"_L1, u"销售退款"},
    {"create"_L1, u"办公/文具"},
    {"phone_iphone"_L1, u"通讯"},
    {"apps"_L1, u"软件服务"},
    {"auto_awesome"_L1, u"AI工具"},
    {"handyman"_L1, u"工具/耗材"},
    {"precision_manufacturing"_L1, u"设备采购"},
    {"build"_L1, u"设备维修"},
    {"construction"_L1, u"设备租赁"},
    {"workspace_premium"_L1, u"无形资产"},
    {"trending_down"_L1, u"设备折旧"},
    {"science"_L1, u"研发费用"},
    {"receipt_long"_L1, u"缴纳税金"},
    {"receipt"_L1, u"税金及附加（计提）"},
    {"account_balance"_L1, u"银行手续费"},
    {"percent"_L1, u"利息支出"},
    {"verified_user"_L1, u"保险费"},
    {"fact_check"_L1, u"代理记账/审计费"},
    {"gavel"_L1, u"工商/资质"},
    {"fact_check"_L1, u"检测/认证费"},
    {"workspace_premium"_L1, u"商标/专利费"},
    {"groups"_L1, u"会费/协会费"},
    {"restaurant"_L1, u"业务招待"},
    {"flight"_L1, u"差旅费"},
    {"warning_amber"_L1, u"罚款/滞纳金"},
    {"volunteer_activism"_L1, u"捐赠支出"},
    {"trending_down"_L1, u"坏账损失"},
    {"key"_L1, u"押金/保证金"},
    {"account_balance"_L1, u"贷款还款本金"},
    {"account_balance_wallet"_L1, u"业主提款"},
}};

// Row order decides when a text holds keywords of several rows. For "话费充值" the row 娱乐 is reached
// first and matches 充值, so 通讯 with its 话费 is never tried. One-character keywords such as 面 match
// inside longer words, and being in the top row they win over everything below. The first row uses
// all 15 places, so another keyword there needs a larger kMaxKeywords.
constinit const std::array<CategoryKeywordRow, 10> personalExpenseKeywords{{
    {u"餐饮",
     {u"餐", u"饭", u"面", u"粉", u"麻辣烫", u"汉堡", u"奶茶", u"咖啡", u"烧烤", u"火锅", u"食堂", u"外卖",
      u"小吃", u"甜品", u"糕点"}},
    {u"交通",
     {u"地铁", u"公交", u"滴滴", u"打车", u"高德", u"出租", u"加油", u"停车", u"高铁", u"火车", u"机票",
      u"单车", u"出行"}},
    {u"居住", {u"房租", u"物业", u"公寓", u"租房"}},
    {u"水电燃气", {u"电费", u"水费", u"燃气", u"煤气"}},
    {u"购物", {u"超市", u"便利店", u"商场", u"百货", u"京东", u"淘宝", u"天猫", u"拼多多", u"商城"}},
    {u"娱乐", {u"电影", u"影院", u"KTV", u"游戏", u"充值", u"视频会员", u"爱奇艺", u"腾讯视频"}},
    {u"通讯", {u"话费", u"流量", u"移动", u"联通", u"电信"}},
    {u"医疗", {u"医院", u"药房", u"药店", u"诊所", u"体检"}},
    {u"水果", {u"鲜果", u"果业"}},
    {u"快递/物流", {u"快递", u"菜鸟", u"驿站", u"物流"}},
}};

// 补贴 leads to 返现/报销 here, but to 政府补贴 in the business table, so the same text can give different
// categories in the two ledger kinds.
constinit const std::array<CategoryKeywordRow, 5> personalIncomeKeywords{{
    {u"工资", {u"薪资", u"薪酬", u"代发"}},
    {u"兼职", {u"零工", u"日结"}},
    {u"红包", {u"转账"}},
    {u"二手出售", {u"二手", u"闲鱼", u"转让"}},
    {u"返现/报销", {u"报销", u"返现", u"补贴"}},
}};

// The rows above 销售货物 must stay above it, because its keywords 收款 and 到账 occur in many payment
// texts: "退税到账" gives 退税 only since that row comes first. Rows below it yield to it in the same
// way, so "设计费收款" gives 销售货物.
constinit const std::array<CategoryKeywordRow, 24> businessIncomeKeywords{{
    {u"平台奖励", {u"平台奖励", u"奖励", u"返利", u"返点"}},
    {u"借款收到", {u"借款", u"贷款", u"放款"}},
    {u"政府补贴", {u"补贴", u"财政", u"扶持"}},
    {u"退税", {u"退税"}},
    {u"返现/报销", {u"报销", u"返现"}},
    {u"二手出售", {u"二手", u"闲鱼", u"转让"}},
    {u"业主投入", {u"业主投入", u"注资", u"追加投资"}},
    {u"销售货物", {u"销售", u"货款", u"收款", u"收款码", u"到账"}},
    {u"加工费收入", {u"加工"}},
    {u"设计费", {u"设计"}},
    {u"技术服务", {u"技术"}},
    {u"咨询费", {u"咨询"}},
    {u"安装维修收入", {u"安装", u"维修费", u"上门费"}},
    {u"运输收入", {u"运费收入", u"运输收入", u"配送费"}},
    {u"餐饮收入", {u"餐费收入", u"营业收入"}},
    {u"家政/保洁收入", {u"家政", u"保洁", u"钟点工"}},
    {u"美容美发收入", {u"美容", u"美发", u"理发", u"美甲"}},
    {u"摄影/摄像收入", {u"摄影", u"摄像", u"跟拍"}},
    {u"洗车/洗衣收入", {u"洗车", u"洗衣", u"干洗"}},
    {u"培训费收入", {u"培训", u"课程", u"学费"}},
    {u"仓储/代管收入", {u"仓储费收入", u"代管费"}},
    {u"会员充值（预收）", {u"会员充值", u"充值"}},
    {u"废料收入", {u"废料", u"下脚料", u"废品"}},
    {u"租金", {u"租金", u"出租", u"房租收入"}},
}};

// Narrow rows stand before broad ones that would swallow them. "蔬菜采购" reaches 食材采购 through 蔬菜
// before 商品采购 can match 采购, and "设备租赁" is taken by its own row before 设备采购 sees 设备. Similarly
// "煤气费" gives 燃料费, while "煤气" alone falls through to 水电燃气. Latin keywords match in this spelling
// only: "saas" does not find SaaS.
constinit const std::array<CategoryKeywordRow, 40> businessExpenseKeywords{{
    {u"缴纳税金", {u"完税", u"申报纳税", u"增值税", u"附加税"}},
    {u"房租", {u"房租费", u"物业", u"公寓", u"办公场地", u"商铺", u"场地租金"}},
    {u"员工宿舍租金", {u"员工宿舍", u"宿舍"}},
    {u"摊位/市集费", {u"摊位", u"市集", u"夜市", u"早市"}},
    {u"清洁/消杀费", {u"保洁", u"清洁", u"消杀", u"垃圾清运", u"卫生费"}},
    {u"燃料费", {u"液化气", u"柴油", u"汽油", u"天然气", u"煤气费"}},
    {u"招聘费", {u"招聘", u"招工", u"人才市场"}},
    {u"研发费用", {u"研发", u"试验", u"检测开发"}},
    {u"代理记账/审计费", {u"代理记账", u"记账费", u"审计费", u"报表审计"}},
    {u"检测/认证费", {u"检测费", u"认证费", u"检验"}},
    {u"商标/专利费", {u"商标", u"专利", u"知识产权"}},
    {u"会费/协会费", {u"会费", u"协会费", u"商会"}},
    {u"水电燃气", {u"电费", u"水费", u"燃气", u"煤气", u"水电"}},
    {u"通讯", {u"话费", u"流量", u"移动", u"联通", u"电信", u"宽带"}},
    {u"快递/物流", {u"快递", u"菜鸟", u"驿站", u"物流"}},
    {u"运输费", {u"运费", u"加油", u"油费", u"停车", u"过路费", u"高速", u"货车", u"运输"}},
    {u"员工工资", {u"工资", u"薪资", u"薪酬", u"代发", u"社保", u"公积金", u"个税代缴"}},
    {u"员工福利", {u"福利", u"团建", u"员工体检"}},
    {u"差旅费", {u"差旅", u"火车", u"高铁", u"机票", u"酒店", u"住宿"}},
    {u"业务招待", {u"招待", u"宴请", u"餐饮", u"餐费", u"饭店", u"酒楼", u"外卖", u"奶茶", u"咖啡"}},
    {u"食材采购", {u"食材", u"蔬菜", u"水果批发", u"肉", u"水产", u"粮油"}},
    {u"酒水采购", {u"酒水", u"饮料", u"啤酒", u"白酒"}},
    {u"农资采购", {u"种子", u"化肥", u"农药", u"农资", u"苗木"}},
    {u"饲料采购", {u"饲料", u"兽药", u"养殖"}},
    {u"原材料采购", {u"原材料", u"建材", u"供应商", u"物料"}},
    {u"商品采购", {u"进货", u"采购商品", u"批发", u"采购"}},
    {u"包装耗材", {u"包装", u"耗材", u"纸箱", u"胶带"}},
    {u"办公/文具", {u"办公", u"文具", u"打印", u"复印"}},
    {u"软件服务", {u"软件", u"订阅", u"SaaS", u"建站"}},
    {u"AI工具", {u"AI", u"大模型", u"智能助手"}},
    {u"广告推广", {u"广告", u"推广", u"投放", u"竞价"}},
    {u"平台佣金", {u"佣金", u"抽成", u"平台服务费", u"技术服务费"}},
    {u"设备租赁", {u"设备租赁", u"租设备", u"器材租赁"}},
    {u"设备采购", {u"设备", u"机器", u"电脑", u"器材", u"工具"}},
    {u"设备维修", {u"维修", u"保养", u"配件"}},
    {u"银行手续费", {u"手续费", u"转账费", u"银行费用"}},
    {u"利息支出", {u"利息"}},
    {u"保险费", {u"保险"}},
    {u"罚款/滞纳金", {u"罚款", u"滞纳金", u"违约金"}},
    {u"捐赠支出", {u"捐赠", u"公益"}},
}};
std::span<const QStringView> CategoryKeywordRow::keywords() const {
    // The first null place ends the list, so a gap in the middle would hide the keywords after it.
    // A row with all 15 places filled has no null; the search then returns words.end() and the
    // span covers the whole array.
    const auto end = std::find_if(words.begin(), words.end(), [](QStringView k) { return k.isNull(); });
    return {words.begin(), end};
}

// The span points into a table of static storage, so callers may keep it for as long as the
// program runs.
std::span<const LedgerCategory> presetCategories(bool isBusiness, bool isExpense) {
    // The tables differ in length and so in type, which rules out a conditional expression between
    // them; each return converts its own array to a span instead.
    if (isBusiness) {
        if (isExpense) return businessExpenseCategories;
        return businessIncomeCategories;
    }
    if (isExpense) return personalExpenseCategories;
    return personalIncomeCategories;
}

// Takes the flags in the same order as presetCategories. guessRecordCategory passes one pair to
// both, and swapped flags would make it check rows against the wrong presets.
std::span<const CategoryKeywordRow> categoryKeywords(bool isBusiness, bool isExpense) {
    if (isBusiness) {
        if (isExpense) return businessExpenseKeywords;
        return businessIncomeKeywords;
    }
    if (isExpense) return personalExpenseKeywords;
    return personalIncomeKeywords;
}

namespace {

// An exact comparison of the whole name: 餐饮 does not match 餐饮收入. The linear scan covers at most 68
// rows.
bool hasPreset(std::span<const LedgerCategory> table, QStringView name) {
    return std::any_of(table.begin(), table.end(),
                       [name](const LedgerCategory& c) { return c.name == name; });
}

// The parameters are spans because arrays of different lengths could not share the list that the
// loop below runs over.
QStringList presetLabels(std::span<const LedgerCategory> personal, std::span<const LedgerCategory> business) {
    QStringList labels;
    // The set only answers whether a name was seen; the order comes from the list, since a QSet
    // keeps none.
    QSet<QString> seen;
    for (const auto table : {personal, business}) {
        for (const LedgerCategory& category : table) {
            const QString name = category.name.toString();
            if (!seen.contains(name)) {
                seen.insert(name);
                labels.append(name);
            }
        }
    }
    return labels;
}

}  // namespace

// The same name can be allowed for one combination and refused for another: 工资 passes for personal
// income, but for business income only as a custom name.
bool isCategoryAllowed(const QString& name, const QStringList& customNames, bool isBusiness, bool isExpense) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return false;
    // Custom names are asked first, but the order does not affect the answer, as either source is
    // enough.
    if (customNames.contains(trimmed)) return true;
    return hasPreset(presetCategories(isBusiness, isExpense), trimmed);
}

std::optional<QString> guessRecordCategory(const QString& text, bool isBusiness, bool isExpense) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const std::span<const LedgerCategory> presets = presetCategories(isBusiness, isExpense);
    for (const CategoryKeywordRow& row : categoryKeywords(isBusiness, isExpense)) {
        // Keeps the result within the presets, so a guess also passes isCategoryAllowed for the
        // same flags with no custom names. A keyword row whose category is renamed in only one of
        // the two tables goes silent here instead of yielding an unknown name.
        if (row.category.isEmpty() || !hasPreset(presets, row.category)) continue;
        // The first hit returns from the function, so neither the number nor the length of
        // matching keywords counts, only their place in the table.
        for (const QStringView keyword : row.keywords())
            if (trimmed.contains(keyword)) return row.category.toString();
    }
    return std::nullopt;
}

// The tables hold 24 + 45 = 69 names, 13 of which stand in both, which leaves 56.
QStringList allPresetIncomeLabels() {
    return presetLabels(personalIncomeCategories, businessIncomeCategories);
}

// The tables hold 35 + 68 = 103 names, and the 6 shared ones leave 97.
QStringList allPresetExpenseLabels() {
    return presetLabels(personalExpenseCategories, businessExpenseCategories);
}
