#pragma once

#include "service/acct/engine/chart.h"

#include <QString>
#include <optional>
#include <variant>

// The rules of a new subject in a ledger's chart: its code, level, category and side. Pure; a
// problem comes back as the message the user reads.
namespace accounting {

// What a request asks for a new subject, trimmed; empty texts were not sent.
struct NewSubjectAsk {
    QString code;
    QString name;
    QString parentCode;
    QString category;
    QString direction;
    QString subCategory;
    std::optional<qint64> level;
};

// The subject as it is to be stored (is_active and description are the caller's).
struct NewSubjectPlan {
    Subject subject;
    QString subCategory;
};

// The longest name of a subject, in UTF-16 code units.
inline constexpr int kSubjectNameMax = 50;

// Checks a subject the chart does not hold yet. Top-level codes have 2 digits on SIMPLE books and
// 3 on FULL books; a child's code is its parent's + 2 digits, at most level 3, and takes its
// parent's category, side and sub-category (sent values must agree). Parents whose balances the
// books close themselves (152, 153, 311, 312; SIMPLE 22) take no children. `parent` is the chart's
// subject of the parent code, null when there is none.
std::variant<NewSubjectPlan, QString> planNewSubject(BookType books, const NewSubjectAsk& ask,
                                                     const Subject* parent, const QString& parentSubCategory);

// The name check of a subject: trimmed, 1 to kSubjectNameMax characters; the message otherwise.
std::optional<QString> subjectNameProblem(const QString& trimmedName);

}  // namespace accounting
