#pragma once

#include "core/acct/acct_books_start.h"
#include "core/acct/books/acct_book_entry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

// What the row dialog starts with.
struct AcctBookEntryStart {
    // The register's name.
    QString book;
    // A correction ("更正登记：") rather than a new row ("新增：").
    bool correction = false;
    // BASIC registers: a direction to choose.
    bool basic = false;
    QString date;
    QString summary;
    QString amount;
    QString direction = QStringLiteral("EXPENSE");
    // The month the books start in: an earlier date is refused at the date field
    // (acctBeforeBooksStartText). None: no such check.
    std::optional<AcctBooksStart> booksStart;
    // A refusal of the date to show under it from the start (the service's, when the form comes back).
    QString dateError;
};

// The dialog of a new register row or of a correction: date, summary, amount, for BASIC the
// direction, and an optional attachment uploaded or taken from the library. Saving checks the date
// ("日期格式应为 yyyy-MM-dd", then a day before the books start) and then the amount ("请填写金额（元）")
// and keeps the dialog open under the first error; otherwise it answers the entry. "取消" answers nothing.
// Sends nothing itself; attachment failures are told on `messenger`.
QCoro::Task<std::optional<AcctBookEntry>> showAcctBookEntryDialog(QWidget* context, QWidget* messenger,
                                                                  AcctBookEntryStart start);
