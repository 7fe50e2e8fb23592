/*
 * Turns accounting server texts into words a user can read. One path strips technical references
 * and tidies the gaps they leave; the other swaps voucher status codes for Chinese words and then
 * blanks out codes it does not know. The status table serves both the replacement inside a
 * sentence and the lookup of a single status, so a code added there reaches both. Nothing is
 * remembered between calls apart from constant tables and patterns.
 */
#include "core/acct/acct_text.h"
#include "core/acct/acct_text_json.h"

#include <QRegularExpression>

namespace {

const QString kUnknownStatus = QStringLiteral("未知状态");

// Server texts may use full-width blanks, so \s follows Unicode here.
constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto kCaseless = QRegularExpression::CaseInsensitiveOption;

// The order matters: the bare "#" pattern comes last, because on "API #12" it would take just
// "#12" and leave an "API" that the other two, which need digits, could no longer match.
const QList<QRegularExpression>& acctTechTextPatterns() {
    static const QList<QRegularExpression> patterns{
        QRegularExpression(QStringLiteral("[（(]\\s*(API|接口)\\s*#?\\s*[0-9]+\\s*[）)]"),
                           kUnicode | kCaseless),
        QRegularExpression(QStringLiteral("(API|接口)\\s*#?\\s*[0-9]+"), kUnicode | kCaseless),
        QRegularExpression(QStringLiteral("#[0-9]+")),
    };
    return patterns;
}

}  // namespace

const QList<QPair<QString, QString>>& acctVoucherStatusWords() {
    static const QList<QPair<QString, QString>> words{
        {QStringLiteral("DRAFT"), QStringLiteral("草稿")},
        {QStringLiteral("AUDITED"), QStringLiteral("已审核")},
        {QStringLiteral("POSTED"), QStringLiteral("已记账")},
        {QStringLiteral("REVERSED"), QStringLiteral("已红冲")},
    };
    return words;
}

QString acctUserFacingText(const QString& value) {
    if (value.trimmed().isEmpty()) return value;
    QString s = value;
    for (const QRegularExpression& pattern : acctTechTextPatterns()) s.remove(pattern);
    static const QRegularExpression emptyBrackets(QStringLiteral("[（(]\\s*[）)]"), kUnicode);
    static const QRegularExpression blankRuns(QStringLiteral("[ \\t]{2,}"));
    // "保存失败 (API #12) 请重试" has lost its bracket by now and holds two blanks in a row, which become
    // one. A text that was nothing but "#45" ends up empty.
    s.remove(emptyBrackets);
    s.replace(blankRuns, QStringLiteral(" "));
    return s.trimmed();
}

QString acctUserFacingText(const Json& value) {
    return acctUserFacingText(json::text(value));
}

QString acctVoucherUserFacingMessage(const QString& text) {
    if (text.isEmpty()) return text;
    QString s = text;
    // Word boundaries are ASCII ones on purpose: a code glued to Chinese characters is still a
    // word of its own, one glued to Latin letters, digits or "_" is not.
    for (const auto& [code, word] : acctVoucherStatusWords()) {
        const QRegularExpression whole(QStringLiteral("\\b") + code + QStringLiteral("\\b"), kCaseless);
        s.replace(whole, word);
    }
    // Known codes must be gone before these two patterns run. "status=POSTED" already reads
    // "status=已记账" here and no longer matches, as a Latin letter has to follow; "状态为LOCKED" still
    // matches and becomes "状态为未知状态".
    static const QRegularExpression leftAfterStatus(
        QStringLiteral("(状态为|状态是)\\s*([A-Za-z][A-Za-z_]{2,})"), kUnicode);
    static const QRegularExpression statusAssignment(QStringLiteral("status\\s*=\\s*([A-Za-z][A-Za-z_]{2,})"),
                                                     kUnicode);
    s.replace(leftAfterStatus, QStringLiteral("\\1") + kUnknownStatus);
    s.replace(statusAssignment, QStringLiteral("状态未知"));
    return s;
}

QString acctVoucherStatusText(const QString& status) {
    const QString code = status.trimmed().toUpper();
    if (code.isEmpty()) return kUnknownStatus;
    for (const auto& [known, word] : acctVoucherStatusWords())
        if (known == code) return word;
    return kUnknownStatus;
}
