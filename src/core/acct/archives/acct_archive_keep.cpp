/*
 * Decides how long an archive item is kept and whether it may be destroyed, and words the answer
 * for users. A keep-until text is trimmed, then read as a calendar day, and that day, or its
 * absence, drives the permanent test and the comparison with today. The two destroy functions run
 * the same tests and differ in wording, so a change to the rule in one belongs in the other too.
 * Kind and status texts are plain lookups with a fallback for unknown codes.
 */
#include "core/acct/archives/acct_archive_keep.h"

#include "base/clock.h"

#include <QDateTime>

namespace {

// The calendar day of a keep-until text: yyyy-MM-dd, optionally followed by a time (" " or "T").
std::optional<QDate> keepUntilDate(const QString& text) {
    // The first blank becomes "T" because the ISO parser expects it between date and time. The
    // result is the day as written: for "2055-06-30T23:30:00Z" it is 30 June, with no shift to
    // local time.
    QString iso = text;
    const qsizetype space = iso.indexOf(QLatin1Char(' '));
    if (space >= 0) iso[space] = QLatin1Char('T');
    const QDateTime moment = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (moment.isValid()) return moment.date();
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid()) return date;
    return std::nullopt;
}

// A readable date decides by its year. The prefix test catches sentinel texts that are no real
// day, such as "9999-99-99".
bool permanent(const QString& text, const std::optional<QDate>& date) {
    if (text.isEmpty()) return false;
    if (date) return date->year() >= 9999;
    return text.startsWith(QStringLiteral("9999"));
}

// Destruction opens on the day after keep-until: until then the item is still within its term.
bool stillKept(const QDate& keepUntil) {
    // With a keep-until day of 2025-06-30 this is still true on 30 June and turns false on 1 July.
    return Clock::instance().now().date() <= keepUntil;
}

}  // namespace

bool acctIsArchiveKeepForever(const QString& keepUntil) {
    const QString text = keepUntil.trimmed();
    return permanent(text, keepUntilDate(text));
}

// A text that is neither empty nor permanent is shown as it came, including a time part or wording
// that is no date.
QString acctArchiveKeepUntilText(const QString& keepUntil) {
    const QString text = keepUntil.trimmed();
    if (text.isEmpty()) return QStringLiteral("未知");
    if (acctIsArchiveKeepForever(text)) return QStringLiteral("永久");
    return text;
}

// A kind added to the descriptions below but not here silently gets 10 years.
QString acctArchiveKindKeepText(const QString& kind) {
    const QString key = kind.trimmed().toUpper();
    if (key == u"VOUCHER" || key == u"BOOK" || key == u"HANDOVER") return QStringLiteral("30 年");
    if (key == u"REPORT_YEAR" || key == u"APPRAISAL") return QStringLiteral("永久");
    return QStringLiteral("10 年");
}

QString acctArchiveKindText(const QString& kind) {
    const QString key = kind.trimmed().toUpper();
    if (key == u"VOUCHER") return QStringLiteral("会计凭证（原始凭证、记账凭证）");
    if (key == u"BOOK") return QStringLiteral("会计账簿（总账、明细账、日记账等）");
    if (key == u"REPORT_MONTH") return QStringLiteral("月度/季度/半年度财务报表");
    if (key == u"REPORT_YEAR") return QStringLiteral("年度财务报表");
    if (key == u"TAX") return QStringLiteral("涉税资料（纳税申报表、完税凭证、发票）");
    if (key == u"BANK") return QStringLiteral("银行对账单与余额调节表");
    if (key == u"HANDOVER") return QStringLiteral("会计档案移交清册");
    if (key == u"APPRAISAL") return QStringLiteral("鉴定与销毁清册");
    return QStringLiteral("其他会计资料");
}

QString acctArchiveKindRecordOnlyNote(const QString& kind) {
    return kind.trimmed().toUpper() == u"HANDOVER" ? QStringLiteral("仅作记录，平台不保管档案本体")
                                                   : QString();
}

QString acctArchiveStatusText(const QString& status) {
    const QString key = status.trimmed().toUpper();
    if (key == u"KEPT") return QStringLiteral("保管中");
    if (key == u"DESTROY_REQUESTED") return QStringLiteral("已提交销毁申请");
    if (key == u"DESTROYED") return QStringLiteral("已销毁");
    return QStringLiteral("状态未知");
}

std::optional<QString> acctArchiveDestroyEntryText(const QString& keepUntil) {
    const QString text = keepUntil.trimmed();
    const std::optional<QDate> date = keepUntilDate(text);
    // Permanence is tested before the missing date, since "9999-99-99" has no date and would
    // otherwise be reported as a term to be verified. The next test also guards the dereference of
    // date.
    if (permanent(text, date)) return QStringLiteral("永久保管");
    if (text.isEmpty() || !date) return QStringLiteral("保管期限待核实");
    if (stillKept(*date)) return QStringLiteral("保管期未满");
    return std::nullopt;
}

std::optional<QString> acctArchiveDestroyBlockReason(const QString& keepUntil) {
    const QString text = keepUntil.trimmed();
    const QString missing = QStringLiteral("该档案缺少保管期限信息，请先联系客服核实后再处理");
    if (text.isEmpty()) return missing;
    const std::optional<QDate> date = keepUntilDate(text);
    if (permanent(text, date)) return QStringLiteral("永久保管的会计档案不得销毁");
    if (!date) return missing;
    // The message quotes the trimmed text and not the parsed day, so the user sees the value as
    // recorded.
    if (stillKept(*date))
        return QStringLiteral("保管期未满（保管至 ") + text + QStringLiteral("），不得销毁");
    return std::nullopt;
}
