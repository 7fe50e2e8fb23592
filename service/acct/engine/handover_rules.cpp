/*
 * Checks the form for handing over accounting archives, words archive kinds for a receipt and
 * builds receipt numbers. The form check stops at the first broken rule: date first, then people,
 * units, remark and archive ids. It has no side effects and compares the date with the day the
 * caller passes in.
 */
#include "service/acct/engine/handover_rules.h"

#include <QRegularExpression>

namespace accounting {

std::optional<QString> handoverFormProblem(const HandoverForm& form, QDate today) {
    // Texts are judged as trimmed copies; the form keeps its outer spaces.
    const QString date = form.handoverDate.trimmed();
    if (date.isEmpty()) return QStringLiteral("请选择移交日期");
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate day = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    // "2026-02-30" has the right shape but is no real day, so both tests are needed.
    if (!shape.match(date).hasMatch() || !day.isValid())
        return QStringLiteral("移交日期格式不正确，请按 yyyy-MM-dd 填写");
    if (day > today) return QStringLiteral("移交日期不能晚于今天");
    const QString person = form.handoverPerson.trimmed();
    const QString receiver = form.receiver.trimmed();
    const QString supervisor = form.supervisor.trimmed();
    // All three names must be present before any length is looked at, so a missing 监督人 is reported
    // ahead of an overlong 移交人.
    if (person.isEmpty() || receiver.isEmpty() || supervisor.isEmpty())
        return QStringLiteral("请填写移交人、接收人与监督人");
    const std::pair<QString, QString> names[] = {{QStringLiteral("移交人"), person},
                                                 {QStringLiteral("接收人"), receiver},
                                                 {QStringLiteral("监督人"), supervisor}};
    for (const auto& [label, name] : names) {
        if (name.size() > 50) return label + QStringLiteral("不能超过 50 字");
    }
    // Units and the remark may be empty; only their length is limited.
    if (form.handoverUnit.trimmed().size() > 100 || form.receiverUnit.trimmed().size() > 100)
        return QStringLiteral("单位名称不能超过 100 字");
    if (form.remark.trimmed().size() > 200) return QStringLiteral("备注不能超过 200 字");
    if (form.archiveIds.isEmpty()) return QStringLiteral("请选择要移交的会计档案");
    // 200 ids pass and 201 are refused; the message takes its number from the same constant.
    if (form.archiveIds.size() > kMaxHandoverArchives)
        return QStringLiteral("一次最多移交 %1 条档案").arg(kMaxHandoverArchives);
    return std::nullopt;
}

QString archiveKindText(const QString& kind) {
    // Case and outer spaces don't matter, so " book " is read as BOOK. An unknown kind falls
    // through to the general text at the end.
    const QString code = kind.trimmed().toUpper();
    if (code == u"VOUCHER") return QStringLiteral("会计凭证（原始凭证、记账凭证）");
    if (code == u"BOOK") return QStringLiteral("会计账簿（总账、明细账、日记账等）");
    if (code == u"REPORT_MONTH") return QStringLiteral("月度/季度/半年度财务报表");
    if (code == u"REPORT_YEAR") return QStringLiteral("年度财务报表");
    if (code == u"TAX") return QStringLiteral("涉税资料（纳税申报表、完税凭证、发票）");
    if (code == u"BANK") return QStringLiteral("银行对账单与余额调节表");
    if (code == u"HANDOVER") return QStringLiteral("会计档案移交清册");
    if (code == u"APPRAISAL") return QStringLiteral("鉴定与销毁清册");
    return QStringLiteral("其他会计资料");
}

QString handoverReceiptNumber(QDate day, int sequence) {
    // Three digits are a minimum width: 7 becomes "007", while 1000 keeps its four digits. The day
    // must be valid, since an invalid one formats as empty text.
    return QStringLiteral("YJ") + day.toString(QStringLiteral("yyyyMMdd")) + u'-' +
           QStringLiteral("%1").arg(sequence, 3, 10, QLatin1Char('0'));
}

}  // namespace accounting
