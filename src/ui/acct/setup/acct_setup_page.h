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
class LoadStateStack;
class ScrollColumn;
class AcctGuideCard;
class AcctOpeningCard;
class QFrame;

// "建账向导": the set-up of one business ledger's compliant books. The user gives the business's
// scale, has the book type judged (FULL and SIMPLE are registered at once, not enabled), sets the
// start period and the opening balances, and the main button saves the profile enabled and then
// the opening rows, closing the page when both went through. Until its first reads are in, the page
// shows the loading state (nothing to edit over values not yet known); a failed read of the profile
// or of the openings then stands in place of the wizard, with a retry. Returns nothing.
class AcctSetupPage : public QWidget {
    Q_OBJECT
public:
    AcctSetupPage(QString phone, qint64 ledgerId, QString ledgerName, QWidget* parent = nullptr);

    const QString& phone() const { return phone_; }
    qint64 ledgerId() const { return ledgerId_; }
    const QString& ledgerName() const { return ledgerName_; }

    // What the page holds: the wizard's state, which the page and its opening card draw.
    AcctSetupWizard* wizard() const { return wizard_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> judge();
    QCoro::Task<> saveAndEnable();
    QCoro::Task<> showTextDialog(QString title, QString text, QString button, QString key);
    QCoro::Task<> retryReads();
    void toast(const QString& text);

    // The page's parts, built top down by the constructor; buildFrame answers the scrolling column
    // the others go into.
    QVBoxLayout* buildFrame();
    void buildNotices(QVBoxLayout* column);
    void buildScaleCard(QVBoxLayout* column);
    QLineEdit* addAmountField(QVBoxLayout* body, const QString& label, const QString& key,
                              void (AcctSetupWizard::*setText)(QString));
    QWidget* buildFormChips();
    void buildBookTypeCard(QVBoxLayout* column);
    void buildPeriodCard(QVBoxLayout* column);
    void buildOpeningCard(QVBoxLayout* column);
    void buildFooter(QVBoxLayout* column);

    // Draws the wizard's state into the parts, each updated in place.
    void render();
    void renderNotices();
    void renderScale();
    void renderBookCards();
    void renderPeriod();
    void renderFooter();

    QString phone_;
    qint64 ledgerId_;
    QString ledgerName_;
    bool started_ = false;
    bool retrying_ = false;
    AcctSetupWizard* wizard_;

    // A failed read of the profile or the openings stands in place of the wizard, with a retry.
    LoadStateStack* state_;
    ScrollColumn* body_;
    QLabel* lockedNotice_;
    AcctGuideCard* guide_;
    QPushButton* judgeButton_;
    QLabel* notReadyHint_;
    QLabel* result_;
    QLabel* basis_;
    QWidget* chips_;
    QList<QPushButton*> chipButtons_;
    QLabel* notJudgedHint_;
    // One card per book type, made once; render() marks the judged one.
    struct BookCard {
        QString type;
        QFrame* frame;
        QLabel* mark;
        QLabel* tag;
        QLabel* condition;
    };
    QList<BookCard> bookCards_;
    BookCard makeBookCard(const QString& type);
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
