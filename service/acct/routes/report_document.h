#pragma once

#include "service/acct/export/report_pdf.h"
#include "service/acct/store/profile_store.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class Database;

// The printable document of a month's reports, shared by the report export and the archive
// package: each report from its rows (a closed month's snapshot, else computed), the cover with the
// fields given and, for a month not closed, the warning that its figures may still change.
namespace accounting::routes {

report_pdf::Document reportDocument(Database& db, qint64 ledgerId, const store::ProfileRow& profile,
                                    const QStringList& types, int year, int month, const QString& entity,
                                    const QList<std::pair<QString, QString>>& coverFields,
                                    const QStringList& signatures);
// "资产负债表", "留存利润表", else "应税所得表".
QString reportName(const QString& type);

}  // namespace accounting::routes
