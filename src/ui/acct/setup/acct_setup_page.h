#pragma once

#include "core/acct/setup/acct_setup_wizard.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class ScrollColumn;
class AcctOpeningCard;

// "建账向导": the set-up of one business ledger's compliant books. The user gives the business's
// scale, has the book type judged (FULL and SIMPLE are registered at once, not enabled), sets the
// start period and the opening balances, and the main button saves the profile enabled and then
// the opening rows, closing the page when both went through. Returns nothing.
class AcctSetupPage : public QWidget {
    Q_OBJECT
public:
    AcctSetupPage(QString phone, qint64 ledgerId, QString ledgerName, QWidget* parent = nullptr);

    const QString& phone() const { return phone_; }
    qint64 ledgerId() const { return ledgerId_; }
    const QString& ledgerName() const { return ledgerName_; }

    // What the page holds, for tests and the opening card (its wizard's).
    AcctSetupWizard* wizard() const { return wizard_; }
    const QString& bookType() const { return wizard_->bookType(); }
    bool isJudged() const { return wizard_->isJudged(); }
    bool isBasicBook() const { return wizard_->isBasicBook(); }
    bool isLocked() const { return wizard_->isLocked(); }
    bool isSaving() const { return wizard_->isSaving(); }
    bool isJudging() const { return wizard_->isJudging(); }
    int year() const { return wizard_->year(); }
    int openingYear() const { return wizard_->openingYear(); }
    const QList<int>& openingYears() const { return wizard_->openingYears(); }
    bool isOpeningReadOnly() const { return wizard_->isOpeningReadOnly(); }
    bool isWrittenByClose() const { return wizard_->isWrittenByClose(); }
    int startMonth() const { return wizard_->startMonth(); }
    const QList<AcctOpeningRowText>& openingRows() const { return wizard_->openingRows(); }
    // Replaces the rows (the opening card edits them through this).
    void setOpeningRows(QList<AcctOpeningRowText> rows);
    int subjectCount() const { return wizard_->subjectCount(); }
    // The number of opening replies that came so far, dropped ones included.
    int openingReads() const { return wizard_->openingReads(); }
    // The opening card's state, kept by the wizard: the row being edited (−1 for none) and the
    // amount column last touched ("debit", "credit" or "").
    int activeRow() const { return wizard_->activeRow(); }
    const QString& activeSide() const { return wizard_->activeSide(); }
    bool isCarriedForward() const { return wizard_->isCarriedForward(); }
    std::optional<int> sourceYear() const { return wizard_->sourceYear(); }
    bool isOpeningLoaded() const { return wizard_->isOpeningLoaded(); }
    bool isCarriedBalanceOk() const { return wizard_->isCarriedBalanceOk(); }
    // The card's edits.
    void setRowCode(int index, const QString& code);
    void setRowAmount(int index, const QString& side, const QString& text);
    void removeRow(int index);
    void addOpeningRow();
    void addOpeningRowForGap(const QString& side, const QString& amount);
    void showDirectionGuide();
    // The number of profile replies that came so far.
    int profileReads() const { return wizard_->profileReads(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> judge();
    QCoro::Task<> saveAndEnable();
    QCoro::Task<> showTextDialog(QString title, QString text, QString button, QString key);
    void toast(const QString& text);
    void render();

    QString phone_;
    qint64 ledgerId_;
    QString ledgerName_;
    bool started_ = false;
    AcctSetupWizard* wizard_;

    ScrollColumn* body_;
    QLabel* lockedNotice_;
    QVBoxLayout* guideHolder_;
    QPushButton* judgeButton_;
    QLabel* notReadyHint_;
    QLabel* result_;
    QLabel* basis_;
    QWidget* chips_;
    QList<QPushButton*> chipButtons_;
    QLabel* notJudgedHint_;
    QVBoxLayout* bookCards_;
    AcctOpeningCard* openingCard_;
    QLabel* step_;
    QLabel* tips_;
    QPushButton* main_;
    QLineEdit* capital_;
    QLineEdit* sales_;
    QComboBox* businessTypes_;
    QComboBox* years_;
    QComboBox* months_;
    QWidget* openingYearRow_;
    QComboBox* openingYearBox_;
    QCheckBox* filedSwitch_;
};
