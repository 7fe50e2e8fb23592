/*
 * Builds the texts a user sees when picking a subject: the hint for one side of an entry, a row's
 * label and its tags. The row functions read the service's JSON directly and tolerate absent
 * values.
 */
#include "core/acct/subjects/acct_subject_option.h"

#include "core/acct/subjects/acct_opening_direction_wire.h"

using namespace Qt::StringLiterals;

QString acctHintSubjectsText(const QString& subjectLabel, const QString& side, const QStringList& partnerLabels,
                             const QStringList& reversedLabels) {
    // Any side other than "credit" is worded as debit.
    const bool credit = side == u"credit";
    const QString prefix = u"「"_s + subjectLabel + u"」可以填的"_s + (credit ? u"贷方"_s : u"借方"_s) + u"科目："_s;
    if (partnerLabels.isEmpty() && reversedLabels.isEmpty())
        return prefix + u"暂无（请先在「会计科目」里确认科目表）"_s;
    if (reversedLabels.isEmpty()) return prefix + partnerLabels.join(u"、"_s);
    // Reversed partners normally carry their balance on the other side, so the credit hint says 借方
    // here and the debit hint 贷方.
    const QString note = u"正常余额在"_s + (credit ? u"借方"_s : u"贷方"_s) +
                         u"；购置资产付款、存现/收回欠款、自建完工转固等业务会填在这一侧，需要时可选"_s;
    if (partnerLabels.isEmpty()) return prefix + reversedLabels.join(u"、"_s) + u"（这些科目"_s + note + u"）"_s;
    return prefix + partnerLabels.join(u"、"_s) + u"；另有 "_s + reversedLabels.join(u"、"_s) + u"（"_s + note + u"）"_s;
}

QString acctSubjectOptionText(const Json& subject) {
    // A null code or name is turned into empty text first; the trim then removes the separating
    // space left over at either end.
    return (json::text(json::member(subject, "code").is_null() ? Json("") : json::member(subject, "code")) + u' ' +
            json::text(json::member(subject, "name").is_null() ? Json("") : json::member(subject, "name")))
        .trimmed();
}

QList<AcctSubjectTag> acctSubjectOptionTags(const Json& subject) {
    QList<AcctSubjectTag> tags;
    const Json& active = json::member(subject, "is_active");
    // Only a JSON false marks the row as disabled; null or a text such as "false" adds no tag.
    if (active.is_boolean() && !active.get<bool>()) tags.append({u"已停用"_s, u"disabled"_s});
    const Json& level = json::member(subject, "level");
    // A level that is not a number counts as 1 and so gets no tag.
    const int depth = level.is_number() ? int(level.get<double>()) : 1;
    if (depth > 1) tags.append({QString::number(depth), u"level"_s});
    const QString direction = acctSubjectDirectionOf(subject);
    if (direction == u"DEBIT") {
        tags.append({u"借"_s, u"debit"_s});
    } else if (!direction.isEmpty()) {
        tags.append({u"贷"_s, u"credit"_s});
    }
    return tags;
}

