#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The texts of the shared accounting controls, pure: the hint's subjects line and the tags of a
// subject row of a drop-down (acct_subject_option.h reads them from the service's rows).

// The subjects line of a hint: which subjects may stand on `side` ("credit", else the debit side)
// for the subject or field `subjectLabel`, the usual partners first and, apart, those whose normal
// balance lies on the other side.
QString acctHintSubjectsText(const QString& subjectLabel, const QString& side,
                             const QStringList& partnerLabels, const QStringList& reversedLabels);

// A tag after a subject's text in a drop-down row.
struct AcctSubjectTag {
    QString text;
    // "disabled", "level", "debit" or "credit": which colours it takes.
    QString kind;
    friend bool operator==(const AcctSubjectTag&, const AcctSubjectTag&) = default;
};
