/*
 * Turns two fixed disclosure texts into flat lists of rows, in the order they are to be read.
 * Small builders make one row each, and numbered then walks the finished list to put ordinals
 * before the headings. Each public function does this once, on its first call, and afterwards
 * returns the same list, so its rows are shared and read-only.
 */
#include "core/account/information_lists.h"

namespace {

// Closes both lists, so a change of wording here shows in both.
const QString kClosing = QStringLiteral(
    "本清单将随《隐私政策》同步更新。如您对本清单有任何疑问，可通过应用内的意见反馈或人工客服与我们联系。");

// Numbers the sections in order.
QList<InfoListRow> numbered(QList<InfoListRow> rows) {
    // Nine ordinals are the limit. Past the end, value returns an empty string instead of failing,
    // so a tenth heading would begin with the bare separator; extend this table before adding that
    // many sections. The longer list has seven.
    static const QStringList ordinals = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                         QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                                         QStringLiteral("七"), QStringLiteral("八"), QStringLiteral("九")};
    // Counts headings only, not rows. In the sharing list the second heading is the fifth row, yet
    // it finds next at 1 and becomes 二、共享的前提, because the paragraphs in between do not advance the
    // count.
    int next = 0;
    for (InfoListRow& row : rows)
        if (row.kind == InfoListRow::Kind::section)
            row.text = ordinals.value(next++) + QStringLiteral("、") + row.text;
    return rows;
}

// Serves for any plain paragraph, including those under a heading and the closing one; it carries
// no details.
InfoListRow intro(const QString& text) {
    return {InfoListRow::Kind::intro, text, {}};
}

// Pass the heading without its ordinal, since numbered puts one in front and a written one would
// appear twice.
InfoListRow informationListsSection(const QString& text) {
    return {InfoListRow::Kind::section, text, {}};
}

// The upload argument comes last because it has a default, although its line is shown before the
// retention line.
InfoListRow item(const QString& title, const QString& purpose, const QString& method, const QString& required,
                 const QString& retention, const QString& upload = QString()) {
    QStringList details = {QStringLiteral("收集目的：") + purpose, QStringLiteral("收集方式：") + method,
                           QStringLiteral("是否必需：") + required};
    // Without an upload text the item has four detail lines, with one it has five. Only the item
    // on floating-ball screenshots gives one.
    if (!upload.isEmpty()) details << QStringLiteral("是否上传：") + upload;
    details << QStringLiteral("保存期限：") + retention;
    return {InfoListRow::Kind::item, title, details};
}

}  // namespace

// The static list is built on the first call, and the language makes that safe when several
// threads call at once. The reference stays valid until the program's statics are destroyed, so
// callers need no copy. Inserting a section renumbers those after it.
const QList<InfoListRow>& personalInfoCollectionRows() {
    static const QList<InfoListRow> rows = numbered({
        intro(QStringLiteral(
            "为保障您的个人信息权益，本应用依据《中华人民共和国个人信息保护法》等法律法规及《隐私政策》，"
            "编制本清单，列明我们收集使用的个人信息种类、收集目的、收集方式、是否必需与保存期限，"
            "供您随时查阅。")),
        informationListsSection(QStringLiteral("账号信息")),
        item(QStringLiteral("手机号码"), QStringLiteral("注册、登录、找回密码、账号安全验证"),
             QStringLiteral("您主动填写"), QStringLiteral("必需"), QStringLiteral("账号存续期间")),
        item(QStringLiteral("登录密码（加密传输与存储）"), QStringLiteral("账号登录认证"),
             QStringLiteral("您主动填写"), QStringLiteral("必需"), QStringLiteral("加密存储，账号存续期间")),
        item(QStringLiteral("短信验证码"), QStringLiteral("注册、登录、换绑手机、注销等身份验证"),
             QStringLiteral("您接收并填写"), QStringLiteral("场景必需"), QStringLiteral("验证完成后即失效")),
        informationListsSection(QStringLiteral("记账与使用数据")),
        item(QStringLiteral("记账数据（收支记录、分类、账本、备注）"),
             QStringLiteral("提供记账、统计与可视化服务"), QStringLiteral("您主动输入"),
             QStringLiteral("使用记账功能必需"), QStringLiteral("账号存续期间，您可随时删除")),
        item(QStringLiteral("附件（图片、语音、视频）与导入的账单文件"),
             QStringLiteral("记账附件管理、账单智能导入"), QStringLiteral("您主动上传或导入"),
             QStringLiteral("非必需"), QStringLiteral("账号存续期间，您可随时删除")),
        item(QStringLiteral("AI对话与识别内容"), QStringLiteral("AI智能记账（图片识别、语音输入、对话）"),
             QStringLiteral("您主动输入"), QStringLiteral("非必需"),
             QStringLiteral("账号存续期间，您可随时删除")),
        informationListsSection(QStringLiteral("个人资料")),
        item(QStringLiteral("头像、昵称、所在位置、邮箱、性别、年龄、职业等"),
             QStringLiteral("完善个人资料展示"), QStringLiteral("您主动填写"), QStringLiteral("非必需"),
             QStringLiteral("账号存续期间")),
        item(QStringLiteral(
                 "姓名、名称与地址类文本（如个体户／经营者名称与经营地址、往来方名称、昵称、备注）"),
             QStringLiteral(
                 "在账本、凭证与报表中展示您自己填写的记账记录（经营地址用于经营账本建账信息的展示）"),
             QStringLiteral("您主动填写"), QStringLiteral("非必需（不填写不影响记账）"),
             QStringLiteral("账号存续期间，您可随时删除")),
        informationListsSection(QStringLiteral("设备与日志信息")),
        item(QStringLiteral("设备型号、操作系统版本、设备品牌、应用版本号"),
             QStringLiteral("保障服务兼容性与安全性"), QStringLiteral("系统自动收集"), QStringLiteral("必需"),
             QStringLiteral("登录后上报，按日志留存期限")),
        item(QStringLiteral("网络日志（IP 地址、访问时间、访问内容）"), QStringLiteral("安全审计与故障排查"),
             QStringLiteral("系统自动记录"), QStringLiteral("必需"), QStringLiteral("按日志留存期限")),
        informationListsSection(QStringLiteral("客服信息")),
        item(QStringLiteral("客服沟通记录（文字、图片、语音、视频）"), QStringLiteral("提供人工客服支持"),
             QStringLiteral("您主动发送"), QStringLiteral("使用客服时必需"),
             QStringLiteral("服务处理完成后按留存期限")),
        informationListsSection(QStringLiteral("本地存储信息")),
        item(QStringLiteral("本地保存的登录状态（加密）、聊天记录、识别模型"),
             QStringLiteral("提升使用体验、实现免登录"), QStringLiteral("设备本地自动生成"),
             QStringLiteral("非必需"), QStringLiteral("存于您的设备本地，可随时清除")),
        informationListsSection(QStringLiteral("自动记账信息（悬浮记账球）")),
        item(QStringLiteral("悬浮记账球截取的屏幕画面与识别结果"),
             QStringLiteral("在您开启“悬浮记账球”后，双击记账球识别当前页面的消费信息，生成待确认的记账条目，"
                            "免去在应用之间来回切换"),
             QStringLiteral("您主动双击悬浮球并授权系统截屏后，在您的设备本地截取与识别"),
             QStringLiteral("非必需（需您单独开启该功能并授权）"),
             QStringLiteral(
                 "本地暂存的数据随功能关闭或应用数据清除而删除；已确认保存的记录与附件按记账数据期限保留，"
                 "您可随时删除"),
             QStringLiteral(
                 "截图默认不上传；只有当您在确认记账时选择“上传截图”，该截图才会作为这笔记录的附件保存到"
                 "您的附件库")),
        intro(kClosing),
    });
    return rows;
}

// Built and kept in the same way, but with no items: each of its two headings is followed by plain
// paragraphs.
const QList<InfoListRow>& thirdPartySharingRows() {
    static const QList<InfoListRow> rows = numbered({
        intro(QStringLiteral(
            "依据《中华人民共和国个人信息保护法》等法律法规及《隐私政策》，本应用仅在为实现功能所必需的"
            "最小范围内向第三方提供个人信息，不会出售或出租个人信息。本清单列明当前接入的第三方服务及"
            "共享情况，供您随时查阅。")),
        informationListsSection(QStringLiteral("本地处理能力说明（不共享）")),
        intro(QStringLiteral(
            "图片识别（OCR）、语音识别与合成等能力默认在您的设备本地运行，识别内容不会上传或共享给第三方；"
            "仅在您确认保存后，相关内容才会按记账功能写入本应用服务。")),
        intro(QStringLiteral(
            "本应用未接入任何广告、推送、统计分析或地图类第三方 SDK，不会向这些第三方共享您的个人信息。")),
        informationListsSection(QStringLiteral("共享的前提")),
        intro(QStringLiteral(
            "仅在以下情形中，我们才会向第三方共享您的个人信息：（1）事先获得您的单独同意；"
            "（2）法律法规有明确规定，或行政、司法机关依法提出要求；（3）法律法规规定的其他情形。")),
        intro(kClosing),
    });
    return rows;
}
