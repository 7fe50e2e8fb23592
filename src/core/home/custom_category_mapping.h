#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// Gives a new custom category of the ledger the default subject mapping of its direction (expense:
// 504 against 101; income: 102 against 501; not posted automatically) when the ledger's books map
// categories to subjects, their map could be read, every row of it is an object and none is for
// this category and direction yet. Books that keep registers (book type "BASIC") are left alone.
// True when the map with the new row was saved. Throws what the accounting requests throw.
QCoro::Task<bool> ensureDefaultCategoryMapping(QString phone, qint64 ledgerId, QString name, bool isExpense);
