#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The coding rules of subjects and the built-in extension subjects, over codes alone. Pure
// (acct_subject_tree.h orders the chart's subjects).

// One of the system's extension subjects for payment accounts.
struct AcctBuiltInSubject {
    QString code;
    QString name;
    // Empty for a top-level subject.
    QString parentCode;
    QString category;
    QString direction;
    QString description;
};

// 1, 2 or 3 from the trimmed code's length: below 4 characters 1, 4 or 5 characters 2, else 3.
int acctSubjectLevelOfCode(const QString& code);

// The first free parent + "01" … parent + "99" (compared with the trimmed used codes); "" for an
// empty parent, a parent at level 3 and when all 99 are taken.
QString acctNextChildCode(const QString& parentCode, const QSet<QString>& usedCodes);

// The first free custom top-level code of a category ("ASSET", "LIABILITY", "EQUITY", "COST",
// "PL"; another category counts as ASSET): simple books digit + 1…9 ("41"…"49" for an asset),
// full books digit + "9" + 1…9 ("191"…"199"); "" when all nine are taken.
QString acctSuggestedTopLevelCode(const QString& category, const QSet<QString>& usedCodes, bool simpleBooks);

// Cash, bank and payment-account subjects of both kinds of books (trimmed code).
bool acctIsMoneySubject(const QString& code);

// The ten built-in extension subjects (103 with 10301–10304, 07 with 0701–0704), in that order.
const QList<AcctBuiltInSubject>& acctBuiltInSubjects();
// The built-in subject of the trimmed code.
std::optional<AcctBuiltInSubject> acctBuiltInSubjectOf(const QString& code);
bool acctIsBuiltInSubject(const QString& code);
