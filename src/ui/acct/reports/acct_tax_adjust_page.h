#pragma once

#include "core/acct/reports/acct_tax_adjust.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>

class AppBar;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class LoadStateStack;
class QVBoxLayout;

// 「纳税调整」: one year's book profit, the preset adjustment items with an amount each, and the
// taxable income the service computes from them. Deductions are typed positive; the deduction item
// travels negative. Returns nothing.
class AcctTaxAdjustPage : public QWidget {
    Q_OBJECT
public:
    AcctTaxAdjustPage(QString phone, qint64 ledgerId, QWidget* parent = nullptr);

    AcctTaxAdjustController& adjust() { return *adjust_; }
    // The amount field of an item key (its code, or its title).
    QLineEdit* amountField(const QString& key) const { return fields_.value(key); }
    void chooseYear(int year);
    void saveAll();

private:
    QCoro::Task<> save();
    void render();
    void rebuildItems();

    AcctTaxAdjustController* adjust_;
    AppBar* bar_;
    QComboBox* year_;
    QLabel* profit_;
    QLabel* taxable_;
    LoadStateStack* stack_;
    QVBoxLayout* items_;
    QPushButton* save_;
    QHash<QString, QLineEdit*> fields_;
    quint64 shownRevision_ = 0;
};
