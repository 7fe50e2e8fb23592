#pragma once

#include "base/money.h"
#include "core/acct/acct_books_start.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// The bank reconciliation statement of one month: the period it opens on, the statement read from
// the service, the fields as typed, both adjusted balances with the verdict, and the save. Nothing
// here touches widgets.

// The four kinds of outstanding item, in the order of the type selector.
QStringList acctBankItemTypes();

// A field's text as an amount: trimmed, a plain decimal; "" and unreadable text are 0.
Money acctBankTypedAmount(const QString& text);

struct AcctBankItem {
    // Stays with the item while others are added or removed, so a row keeps its own item.
    quint64 key = 0;
    QString type;
    QString amount;
};

struct AcctBankVerdict {
    Money adjustedBook;
    Money adjustedBank;
    // |adjusted book − adjusted bank| is below 0.01.
    bool equal = true;
    // Above 0.01: the save is refused.
    bool refused = false;
    // "✓ 两边相等，差额已查明" or "✗ 仍有差额 ¥" + the difference with two decimals.
    QString text;
};
AcctBankVerdict acctBankVerdict(const QString& bookText, const QString& bankText,
                                const QList<AcctBankItem>& items);

// The first field that is filled but holds no plain decimal, named for the user; nothing when all
// read (blank fields are 0).
std::optional<QString> acctBankInputError(const QString& bookText, const QString& bankText,
                                          const QList<AcctBankItem>& items);

// The current and the previous year (years above 0), newest first; none before the books' start
// year when it is known.
QList<int> acctBankYearOptions(const QDate& today, const std::optional<AcctBooksStart>& start = std::nullopt);
// 1–12 for a year before today's, else 1 to today's month; in the start year none before the start
// month.
QList<int> acctBankMonthOptions(int year, const QDate& today,
                                const std::optional<AcctBooksStart>& start = std::nullopt);

class AcctBankReconciliation : public QObject {
    Q_OBJECT
public:
    // `today`: the local date the screen opened on; the default period is the month before it.
    AcctBankReconciliation(QString phone, qint64 ledgerId, QDate today, QObject* parent = nullptr);

    const QDate& today() const { return today_; }
    int year() const { return year_; }
    int month() const { return month_; }
    // The month the books start in, once open() has read it (none before, or when unknown).
    const std::optional<AcctBooksStart>& booksStart() const { return booksStart_; }
    bool isLoading() const { return loading_; }
    bool isSaved() const { return saved_; }
    // The statement of the selected period was read successfully (saving waits for it: a save
    // after a failed read would overwrite what the service holds with empty fields).
    bool isPeriodRead() const { return periodRead_; }
    const QString& bookText() const { return bookText_; }
    const QString& bankText() const { return bankText_; }
    const QList<AcctBankItem>& items() const { return items_; }
    AcctBankVerdict verdict() const { return acctBankVerdict(bookText_, bankText_, items_); }
    // The small grey line under the period.
    QString periodHint() const;

    void setBookText(const QString& text);
    void setBankText(const QString& text);
    void addItem();
    void removeItem(quint64 key);
    void setItemType(quint64 key, const QString& type);
    void setItemAmount(quint64 key, const QString& text);

    // Reads the books' start, chooses the period to open on (the latest ended month of the default
    // year that is not closed, never before the start; the default when the periods cannot be
    // read), then reads its statement.
    QCoro::Task<> open();
    // Selects a period and reads its statement.
    QCoro::Task<> select(int year, int month);
    // Reads the selected period's statement; an answer for a period no longer selected is dropped.
    QCoro::Task<> loadSaved();

    struct SaveOutcome {
        // A request went out.
        bool sent = false;
        // The toast to show.
        QString toast;
    };
    QCoro::Task<SaveOutcome> save();

signals:
    void changed();
    // The fields and items were replaced by a read: rows and fields are rebuilt.
    void fieldsReplaced();

private:
    QString phone_;
    qint64 ledgerId_;
    QDate today_;
    std::optional<AcctBooksStart> booksStart_;
    int year_;
    int month_;
    bool loading_ = false;
    bool saved_ = false;
    bool periodRead_ = false;
    QString bookText_;
    QString bankText_;
    QList<AcctBankItem> items_;
    quint64 nextKey_ = 1;
};
