#pragma once

#include "base/json_util.h"
#include "core/acct/acct_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <optional>
#include <variant>

// The amount text of an item's field: its amount (0 when absent or no number), the deduction's
// as its absolute value; whole numbers without decimals, others with two ("300", "-12", "12.50").
QString acctTaxAdjustAmountText(const Json& item);
// The key of an item's field: its code, or its title when it has none.
QString acctTaxAdjustItemKey(const Json& item);

// What an item card shows: the field's key and identifier suffix (the code), the bold title (the
// code when untitled), the explanation, whether it is the deduction, and the field's text.
struct AcctTaxAdjustItemTexts {
    QString key;
    QString code;
    QString title;
    QString note;
    bool deduct = false;
    QString amount;
};
AcctTaxAdjustItemTexts acctTaxAdjustItemTexts(const Json& item);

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
    const Json& items() const { return items_; }
    // Goes up with every reply shown, so a screen knows when to make its fields anew.
    quint64 revision() const { return revision_; }
    // The items on screen belong to the year on screen and there are some.
    bool canSave() const { return !loading_ && loadedYear_ == year_ && !items_.empty(); }

    QCoro::Task<> load();
    // Another year: reads it (the year on screen changes at once). The same year does nothing.
    QCoro::Task<> setYear(int year);

    // The rows of a save from the typed texts by item key: a text that is not a plain decimal
    // number gives the item's title instead (nothing is sent); empty reads 0; the deduction goes
    // negative whatever its sign (0 as −0.0).
    std::variant<Json, QString> rowsOf(const QHash<QString, QString>& texts) const;
    // Sends the rows and reads the year again after a success. The service's result, or nothing
    // when saving is not possible now.
    QCoro::Task<std::optional<AcctResult>> save(Json rows);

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
    Json items_ = Json::array();
    quint64 revision_ = 0;
};
