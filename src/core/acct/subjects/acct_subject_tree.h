#pragma once

#include "base/json_util.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The chart of subjects as the service sends it (a flat list of subject rows with "code",
// "parent_code", "name", "direction", "is_leaf", "is_active", "category", "sub_category") read as a
// tree, with the coding rules of new subjects and the built-in extension subjects. All pure.

// One entry of a subject drop-down.
struct AcctSubjectDropdownEntry {
    // Only active leaves may be picked.
    bool selectable = false;
    Json subject;
};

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

// The same rows in tree order: roots in list order, each followed depth first by its children
// sorted by code text; then every row not reached (its parent is missing, or it hangs below such a
// row) in list order. A code is emitted once: when a list repeats a code, the first row of it that
// the walk meets stays and the later ones are dropped. Non-object elements are dropped.
Json acctSubjectsInTreeOrder(const Json& subjects);

// Tree order with what may be picked: not a leaf or not active ("is_leaf"/"is_active" the JSON
// value false) is not selectable.
QList<AcctSubjectDropdownEntry> acctSubjectDropdownEntries(const Json& subjects);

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

// "is_leaf" / "is_active" of a subject row: true unless the JSON value false.
bool acctSubjectIsLeaf(const Json& subject);
bool acctSubjectIsActive(const Json& subject);
