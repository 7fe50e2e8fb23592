#pragma once

#include "core/acct/acct_books_start.h"
#include "core/acct/archives/acct_book_change_log.h"
#include "core/acct/books/acct_book_entry.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The simple books (SIMPLE: five registers) and the plain registers of third-tier books (BASIC:
// three), as the books page reads and extends them: the register names, the rows of one register
// with their totals, and the requests of a new hand-made row and of a correction.

// "BASIC" gives the three plain registers; every other value the five simple-book registers.
QStringList acctBooksRegisters(const QString& bookType);
// "/mosstally/api/acct/simple-ledger" for BASIC, "/mosstally/api/acct/simple-books" otherwise; new
// rows and corrections of each go to the path they are read from.
QString acctBooksPath(bool basic);
// What the correction of a row starts with: its date, summary and amount as trimmed text and its
// normalised direction.
struct AcctBookRowTexts {
    QString date;
    QString summary;
    QString amount;
    QString direction;
};

// One row of a register as the books page shows it, read once (acct_books_wire.h).
struct AcctBookRow {
    // None when the row's "id" does not read.
    std::optional<qint64> id;
    // Its date, an ideographic space and its summary.
    QString title;
    // The grey lines under the title: the source (plain registers), the subtitle and what it says
    // about corrections, empty ones left out.
    QStringList lines;
    // The origin badge of a simple-book row; "" for none.
    QString badge;
    std::optional<qint64> attachmentId;
    qint64 changeCount = 0;
    // A hand entry the service takes a correction of.
    bool correctable = false;
    // "amount" as sent.
    QString amount;
    AcctBookRowTexts start;
};

// What a save answered: the service's code and message, and the new row's id on a success.
struct AcctBookOutcome {
    bool success = false;
    qint64 code = 0;
    QString message;
    std::optional<qint64> id;
};

// The rows of the selected register of one ledger's books. A read applies only while the register
// it was made for is still selected and no later read has started; rows of BASIC registers are
// ordered newest first on the client, those of the simple books kept in the service's order.
class AcctBooksController : public QObject {
    Q_OBJECT
public:
    AcctBooksController(QString phone, qint64 ledgerId, QString bookType, QObject* parent = nullptr);
    ~AcctBooksController() override;

    bool isBasic() const { return basic_; }
    const QStringList& registers() const { return registers_; }
    int currentIndex() const { return current_; }
    QString currentBook() const { return registers_.value(current_); }
    bool isLoading() const { return loading_; }
    const QString& error() const { return error_; }
    const QList<AcctBookRow>& rows() const { return rows_; }
    // acctBooksTotalsText of the register's totals.
    const QString& totalsText() const { return totalsText_; }
    const QString& phone() const { return phone_; }
    qint64 ledgerId() const { return ledgerId_; }

    // Selects a register (ignored when out of range) and reads it.
    QCoro::Task<> select(int index);
    // Reads the selected register.
    QCoro::Task<> load();
    // Sends a new row (no `correctOf`) or a correction to the selected register; reads the
    // register again when the service accepted it.
    QCoro::Task<AcctBookOutcome> save(AcctBookEntry entry, std::optional<qint64> correctOf);

    // The month the books start in, read from the profile once it has been read; nothing for BASIC
    // registers (they are no books a start bounds) and while the profile cannot be read.
    QCoro::Task<std::optional<AcctBooksStart>> booksStart();
    // The change log's target of the row at `index` of rows() (an empty one when out of range).
    AcctBookChangeLogTarget changeLogTarget(int index) const;

    // The rows and totals as they came (acct_books_wire.h).
    struct Wire;
    const Wire& wire() const { return *wire_; }

signals:
    void changed();

private:
    QString phone_;
    qint64 ledgerId_;
    bool basic_;
    QStringList registers_;
    int current_ = 0;
    quint64 generation_ = 0;
    bool loading_ = true;
    QString error_;
    QList<AcctBookRow> rows_;
    QString totalsText_;
    std::unique_ptr<Wire> wire_;
    std::optional<AcctBooksStart> booksStart_;
};
