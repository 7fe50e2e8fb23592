#pragma once

#include "service/acct/engine/chart.h"

#include <QString>
#include <optional>

class Database;

// acct_subjects one subject at a time, with what uses it: the chart editors' store.
namespace accounting::store {

struct SubjectRow {
    Subject subject;
    QString subCategory;
    QString description;
    bool isSystem = false;
};

std::optional<SubjectRow> subjectRowOf(Database& db, qint64 ledgerId, const QString& code);
void insertSubject(Database& db, qint64 ledgerId, const SubjectRow& row);
void updateSubject(Database& db, qint64 ledgerId, const QString& code, const QString& name,
                   const QString& description, bool isActive);
void setLeaf(Database& db, qint64 ledgerId, const QString& code, bool isLeaf);
void deleteSubject(Database& db, qint64 ledgerId, const QString& code);

// Voucher entry lines of the ledger that post to the code.
int entryCount(Database& db, qint64 ledgerId, const QString& code);
// Whether an opening of any year gives the code an amount.
bool hasOpeningBalance(Database& db, qint64 ledgerId, const QString& code);
// Whether a row of the category-to-subject map names the code on either side.
bool isMapped(Database& db, qint64 ledgerId, const QString& code);
bool hasChildren(Database& db, qint64 ledgerId, const QString& code);

}  // namespace accounting::store
