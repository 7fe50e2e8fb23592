#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// The readers of the reply are in acct_tax_adjust_wire.h (core only).

// What an item card shows: the field's key and identifier suffix (the code), the bold title (the
// code when untitled), the explanation, whether it is the deduction, and the field's text.
struct AcctTaxAdjustItemTexts {
    QString key;
    QString code;
    QString title;
    QString note;
    bool deduct = false;
    QString amount;
    // "code" as sent, for the save; none when absent or no text.
    std::optional<QString> sentCode;
    // "title" as sent ("" when absent): named when the typed amount is no number.
    QString sentTitle;
};

// One year's tax adjustment: the book profit, the taxable income and the items, read from the
// service, and the typed amounts sent back. A read for a year no longer on screen, or overtaken by
// a later read, is dropped; saving waits until the items of the year on screen have arrived.
class AcctTaxAdjustController : public QObject {
    Q_OBJECT
public:
    AcctTaxAdjustController(QString phone, qint64 ledgerId, int year, QObject* parent = nullptr);

    int year() const { return year_; }
    bool isLoading() const { return loading_; }
    const QString& error() const { return error_; }
    double profit() const { return profit_; }
    double taxableIncome() const { return taxable_; }
    const QList<AcctTaxAdjustItemTexts>& items() const { return items_; }
    // Goes up with every reply shown, so a screen knows when to make its fields anew.
    quint64 revision() const { return revision_; }
    // The items on screen belong to the year on screen and there are some.
    bool canSave() const { return !loading_ && loadedYear_ == year_ && !items_.empty(); }

    QCoro::Task<> load();
    // Another year: reads it (the year on screen changes at once). The same year does nothing.
    QCoro::Task<> setYear(int year);

    // Saves the typed texts by item key (see acctTaxAdjustRowsOf) and reads the year again after a
    // success. The text to toast: "「title」请填写数字" for a text that is no number (nothing is
    // sent), the saved note, or the service's refusal; nothing when saving is not possible now.
    QCoro::Task<std::optional<QString>> save(QHash<QString, QString> texts);

signals:
    void changed();

private:
    QString phone_;
    qint64 ledgerId_;
    int year_;
    std::optional<int> loadedYear_;
    quint64 generation_ = 0;
    bool loading_ = true;
    QString error_;
    double profit_ = 0;
    double taxable_ = 0;
    QList<AcctTaxAdjustItemTexts> items_;
    quint64 revision_ = 0;
};
