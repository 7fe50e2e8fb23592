/*
 * Checks invoice and tax-payment register entries, and the reason given for voiding a document,
 * field by field in a fixed order. The first failing rule ends a check with its message, so later
 * rules may rely on what earlier ones proved. Both entry checks share the date and amount helpers,
 * which put the caller's field label into the message. Nothing is stored, and the current day
 * comes in as a parameter.
 */
#include "service/acct/engine/document_rules.h"

#include <QRegularExpression>

namespace accounting {

namespace {

// The first problem of a register date: present, written yyyy-MM-dd, a real day, not after today.
std::optional<QString> dateProblem(const QString& label, const QString& text, QDate today) {
    if (text.isEmpty()) return QStringLiteral("请填写") + label;
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // The pattern fixes the layout and the parse fixes the calendar: "2026-02-30" matches the
    // pattern but is no real day, and gets the same message as a wrong layout.
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!shape.match(text).hasMatch() || !day.isValid()) return label + QStringLiteral("格式应为 yyyy-MM-dd");
    if (day > today) return label + QStringLiteral("不能晚于今天");
    return std::nullopt;
}

std::optional<QString> amountProblem(const QString& label, const std::optional<Money>& amount) {
    // An empty amount was too large for Money to hold, so it gets the upper-limit message. This
    // test must stay ahead of the dereferences below.
    if (!amount) return label + QStringLiteral("不能超过 1 亿元");
    if (*amount <= Money()) return label + QStringLiteral("必须大于 0");
    // Exactly 100,000,000 yuan still passes.
    if (*amount > Money::fromYuan(kDocumentAmountLimitYuan)) return label + QStringLiteral("不能超过 1 亿元");
    return std::nullopt;
}

}  // namespace

std::optional<QString> invoiceEntryProblem(const DocumentEntryInput& entry, QDate today) {
    if (entry.no.isEmpty()) return QStringLiteral("请填写发票号码");
    if (entry.no.size() > 50) return QStringLiteral("发票号码不能超过 50 字");
    // An empty direction passes, since it stands for 开票.
    if (!entry.direction.isEmpty() && entry.direction != u"开票" && entry.direction != u"收票")
        return QStringLiteral("请选择发票方向（开票 / 收票）");
    if (auto problem = dateProblem(QStringLiteral("开票日期"), entry.date, today)) return problem;
    // Must run before the tax comparison, which dereferences entry.amount without testing it
    // again.
    if (auto problem = amountProblem(QStringLiteral("含税金额"), entry.amount)) return problem;
    if (entry.tax.isNegative()) return QStringLiteral("税额不能小于 0");
    if (entry.tax > *entry.amount) return QStringLiteral("税额不能大于含税金额");
    if (entry.partner.size() > 100) return QStringLiteral("往来方不能超过 100 字");
    return std::nullopt;
}

std::optional<QString> taxPaymentEntryProblem(const DocumentEntryInput& entry, QDate today) {
    if (entry.taxType.isEmpty()) return QStringLiteral("请填写税种");
    if (entry.taxType.size() > 50) return QStringLiteral("税种不能超过 50 字");
    if (entry.no.size() > 50) return QStringLiteral("凭证号不能超过 50 字");
    if (auto problem = dateProblem(QStringLiteral("缴款日期"), entry.date, today)) return problem;
    if (auto problem = amountProblem(QStringLiteral("金额"), entry.amount)) return problem;
    if (!entry.period.isEmpty()) {
        // The month part is limited to 01–12, so "2026-13" and "2026-3" are both refused.
        static const QRegularExpression month(QStringLiteral("^\\d{4}-(0[1-9]|1[0-2])$"));
        if (!month.match(entry.period).hasMatch()) return QStringLiteral("所属期格式应为 yyyy-MM");
    }
    return std::nullopt;
}

std::optional<QString> documentVoidReasonProblem(const QString& reason) {
    const QString text = reason.trimmed();
    if (text.isEmpty()) return QStringLiteral("请填写废弃原因");
    // Counts code points, so a character outside the basic plane counts once, whereas size() would
    // count its two UTF-16 units.
    if (text.toUcs4().size() > 50) return QStringLiteral("废弃原因不能超过 50 字");
    return std::nullopt;
}

}  // namespace accounting
