/*
 * Turns a subject's direction into the words and hints that tell which column an amount belongs
 * in, and finds and labels subjects by code. Direction text is trimmed and upper-cased before it
 * is compared, so " debit " counts as DEBIT, and an unknown direction gives an empty string that
 * the text functions pass on as no hint. Nothing here keeps state. The lookups hand back pointers
 * into the caller's own list.
 */
#include "core/acct/subjects/acct_opening_direction.h"

#include "core/acct/subjects/acct_opening_direction_wire.h"
#include "core/acct/subjects/acct_subject_tree_wire.h"

QString acctNormalDirection(const QString& direction) {
    const QString upper = direction.trimmed().toUpper();
    return upper == u"DEBIT" || upper == u"CREDIT" ? upper : QString();
}

QString acctSubjectDirectionOf(const AcctChartSubject& subject) {
    return acctNormalDirection(subject.direction);
}

QString acctSubjectDirectionOf(const Json& subject) {
    return acctNormalDirection(json::text(subject, "direction"));
}

// The result points into `subjects`, so it must not be used after that list is changed or
// destroyed.
const AcctChartSubject* acctSubjectByCode(const AcctChartSubjects& subjects, const QString& code) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) return nullptr;
    for (const AcctChartSubject& subject : subjects) {
        if (subject.codeAsLoaded == trimmed) return &subject;
    }
    return nullptr;
}

QString acctDirectionSideText(const QString& direction) {
    const QString upper = direction.trimmed().toUpper();
    if (upper == u"DEBIT") return QStringLiteral("借方");
    if (upper == u"CREDIT") return QStringLiteral("贷方");
    return QString();
}

QString acctDirectionBalanceText(const QString& direction) {
    const QString side = acctDirectionSideText(direction);
    // An unknown side stays empty instead of becoming a bare "余额".
    return side.isEmpty() ? QString() : side + QStringLiteral("余额");
}

QString acctOpeningSuggestColumn(const QString& direction) {
    const QString upper = direction.trimmed().toUpper();
    if (upper == u"DEBIT") return QStringLiteral("debit");
    if (upper == u"CREDIT") return QStringLiteral("credit");
    return QString();
}

QString acctOpeningRowHint(const QString& direction, bool amountInOtherColumn, const QString& subjectLabel) {
    const QString side = acctDirectionSideText(direction);
    if (side.isEmpty()) return QString();
    // An amount in the other column can be right, as with an overdrawn account, so this text names
    // the usual side (借方 for DEBIT) and leaves the decision to the user.
    if (amountInOtherColumn) {
        return subjectLabel + QStringLiteral(" 平时的余额在") + side + QStringLiteral("（") + side +
               QStringLiteral(
                   "余额科目），现在填的是另一列。如果确实是负数余额（例如银行账户透支、红字冲销）可以这样填"
                   "，"
                   "否则请把金额改填到「") +
               side + QStringLiteral("」。");
    }
    return subjectLabel + QStringLiteral(" 是") + side + QStringLiteral("余额科目 → 金额填「") + side +
           QStringLiteral("」。");
}

const Json* acctSubjectByCode(const Json& subjects, const QString& code) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty() || !subjects.is_array()) return nullptr;
    for (const Json& subject : subjects) {
        if (subject.is_object() && json::text(subject, "code") == trimmed) return &subject;
    }
    return nullptr;
}

QString acctOpeningLabelOf(const Json& subjects, const QString& code) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) return QString();
    // Without a list to search, the code itself still serves as the label.
    if (!subjects.is_array()) return trimmed;
    for (const Json& subject : subjects) {
        // Both sides are trimmed here, unlike in acctSubjectByCode, so a row sent as "1001 "
        // matches "1001".
        if (!subject.is_object() || json::text(subject, "code").trimmed() != trimmed) continue;
        const QString name = json::text(subject, "name").trimmed();
        return name.isEmpty() ? trimmed : trimmed + u' ' + name;
    }
    return trimmed;
}

AcctOpeningDirectionGuide acctOpeningGuideByDirection(const Json& subjects) {
    AcctOpeningDirectionGuide guide;
    if (!subjects.is_array()) return guide;
    for (const Json& subject : subjects) {
        if (!subject.is_object() || !acctSubjectIsLeaf(subject) || !acctSubjectIsActive(subject)) continue;
        const QString direction = acctSubjectDirectionOf(subject);
        if (direction.isEmpty()) continue;
        // Empty directions were skipped above, so anything that is not DEBIT is CREDIT.
        QStringList& side = direction == u"DEBIT" ? guide.debit : guide.credit;
        // A full side skips the row rather than ending the loop, because later rows may still fill
        // the other side.
        if (side.size() >= AcctOpeningDirectionGuide::kPerSide) continue;
        side.append((json::text(subject, "code") + u' ' + json::text(subject, "name")).trimmed());
    }
    return guide;
}
