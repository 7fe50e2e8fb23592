/*
 * Holds the built-in occupation names as one constant table grouped by category, and offers them
 * as a flat list or filtered by a substring. Both list functions walk the table returned by
 * occupationCategories(), so their results follow its order. Nothing changes the table after it is
 * built, and the callers get lists of their own.
 */
#include "core/account/occupations.h"

namespace {

// A single space is the only separator, so a name cannot contain one. Where a list continues in
// the next string literal, the piece before must end with a space, or two names would fuse into
// one; a doubled or trailing space would add an empty name.
QStringList split(const char* names) {
    return QString::fromUtf8(names).split(QLatin1Char(' '));
}

}  // namespace

const QList<OccupationCategory>& occupationCategories() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid.
    static const QList<OccupationCategory> categories = {
        {QStringLiteral("计算机/互联网"),
         split("软件工程师 前端开发工程师 后端开发工程师 测试工程师 运维工程师 架构师 产品经理 UI设计师 "
               "UX设计师 数据分析师 人工智能工程师 算法工程师 网络安全工程师 数据库管理员 项目经理 技术总监 "
               "新媒体运营 电商运营 网络主播 游戏开发工程师")},
        {QStringLiteral("教育/科研"),
         split("教师 大学教师 教授 讲师 辅导员 中小学教师 幼师 培训师 教育顾问 研究员 科研人员 实验室技术员 "
               "图书管理员 家教")},
        {QStringLiteral("医疗/健康"),
         split("医生 护士 药剂师 中医师 牙医 兽医 心理咨询师 康复治疗师 营养师 健康管理师 检验技师 影像技师 "
               "护理员 健身教练")},
        {QStringLiteral("金融/财务"),
         split("会计 出纳 审计师 财务经理 投资顾问 证券分析师 基金经理 银行职员 信贷专员 保险经纪人 精算师 "
               "税务师 理财规划师")},
        {QStringLiteral("制造/工程"),
         split("机械工程师 电气工程师 电子工程师 土木工程师 自动化工程师 结构工程师 工业设计师 车间主任 "
               "技术工人 质检员 采购工程师 设备维修工 焊工 电工 钳工")},
        {QStringLiteral("建筑/房地产"),
         split("建筑师 室内设计师 造价工程师 施工员 监理工程师 资料员 物业管理员 房产中介 房地产经纪人 "
               "土建工程师 园林设计师 装修工人")},
        {QStringLiteral("交通/物流"),
         split("司机 网约车司机 公交车司机 货车司机 外卖骑手 快递员 物流专员 仓储管理员 调度员 飞行员 空乘 "
               "船长 船员 配送员")},
        {QStringLiteral("餐饮/服务"),
         split("厨师 面点师 咖啡师 茶艺师 服务员 收银员 店长 酒店前台 客房服务员 保洁员 美容师 美发师 美甲师 "
               "月嫂 家政服务")},
        {QStringLiteral("文化/传媒/艺术"),
         split("记者 编辑 文案策划 摄影师 摄像师 视频剪辑师 平面设计师 插画师 动画师 演员 歌手 音乐制作人 "
               "作家 翻译 主播 导演 编剧")},
        {QStringLiteral("法律/咨询"),
         split("律师 法务专员 专利代理人 管理咨询顾问 战略咨询师 人力资源顾问 猎头顾问 公证员")},
        {QStringLiteral("政府/公共事业"),
         split("公务员 警察 消防员 军人 社区工作者 社会工作者 城市管理执法 气象员")},
        {QStringLiteral("农林牧渔"),
         split("农民 果农 养殖户 种植户 林业员 渔业从业者 农业技术员 兽医（畜牧）")},
        {QStringLiteral("销售/市场"),
         split(
             "销售代表 销售经理 市场专员 市场总监 品牌经理 渠道经理 客户经理 电话销售 外贸业务员 商务拓展")},
        {QStringLiteral("其他"),
         split("自由职业者 个体户 学生 家庭主妇/主夫 待业 退休 创业者 企业管理者 行政专员 前台文员 人事专员 "
               "秘书 保安 门卫 兼职")},
    };
    return categories;
}

QStringList getAllOccupations() {
    QStringList all;
    for (const OccupationCategory& category : occupationCategories()) all << category.occupations;
    return all;
}

QStringList searchOccupations(const QString& query) {
    const QString q = query.trimmed().toLower();
    // A query of only blanks counts as empty here and gives the full list.
    if (q.isEmpty()) return getAllOccupations();
    QStringList found;
    // Both sides are lower-cased, so " UI " becomes "ui" and finds "UI设计师". A query of "兽医" finds
    // "兽医" under 医疗/健康 first, then "兽医（畜牧）" under 农林牧渔.
    for (const OccupationCategory& category : occupationCategories())
        for (const QString& name : category.occupations)
            if (name.toLower().contains(q)) found << name;
    return found;
}
