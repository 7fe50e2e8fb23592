#pragma once

#include "core/acct/setup/acct_book_type_judge.h"
#include "core/acct/setup/acct_setup.h"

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

    // What the page holds, for tests and the opening card.
    const QString& bookType() const { return bookType_; }
    bool isJudged() const { return !judgedText_.isEmpty(); }
    bool isBasicBook() const { return isJudged() && bookType_ == u"BASIC"; }
    bool isLocked() const { return locked_; }
    bool isSaving() const { return saving_; }
    bool isJudging() const { return judging_; }
    int year() const { return year_; }
    // The year whose openings the card shows: the start year, or on a locked page the year the
    // user chose among the years that have openings.
    int openingYear() const { return viewedYear_.value_or(year_); }
    // The years that have openings, as the last opening reply listed them.
    const QList<int>& openingYears() const { return openingYears_; }
    // The shown rows can only be read: the books have started, or the close of the year before
    // wrote them.
    bool isOpeningReadOnly() const { return locked_ || writtenByClose_; }
    bool isWrittenByClose() const { return writtenByClose_; }
    int startMonth() const { return startMonth_; }
    const QList<AcctOpeningRowText>& openingRows() const { return rows_; }
    // Replaces the rows (the opening card edits them through this).
    void setOpeningRows(QList<AcctOpeningRowText> rows);
    const Json& subjects() const { return subjects_; }
    // The number of opening replies that came so far, dropped ones included.
    int openingReads() const { return openingReads_; }
    // The opening card's state, kept here: the row being edited (−1 for none) and the amount
    // column last touched ("debit", "credit" or "").
    int activeRow() const { return activeRow_; }
    const QString& activeSide() const { return activeSide_; }
    bool isCarriedForward() const { return carriedForward_; }
    std::optional<int> sourceYear() const { return sourceYear_; }
    bool isOpeningLoaded() const { return openingLoaded_; }
    bool isCarriedBalanceOk() const { return carriedBalanceOk_; }
    // The card's edits.
    void setRowCode(int index, const QString& code);
    void setRowAmount(int index, const QString& side, const QString& text);
    void removeRow(int index);
    void addOpeningRow();
    void addOpeningRowForGap(const QString& side, const QString& amount);
    void showDirectionGuide();
    // The number of profile replies that came so far.
    int profileReads() const { return profileReads_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> loadSubjects();
    QCoro::Task<> loadProfile();
    QCoro::Task<> loadOpening();
    QCoro::Task<> judge();
    QCoro::Task<> applyJudgedType(QString type);
    QCoro::Task<> saveAndEnable();
    QCoro::Task<> enableProfileOnly();
    QCoro::Task<> showTextDialog(QString title, QString text, QString button, QString key);
    void clearOpeningRows();
    void toast(const QString& text);
    AcctSetupAnswers answers() const;
    bool scaleReady() const;
    void render();

    QString phone_;
    qint64 ledgerId_;
    QString ledgerName_;
    bool started_ = false;

    QString bookType_ = QStringLiteral("FULL");
    QString businessType_ = QStringLiteral("SERVICE");
    QString judgedText_;
    bool filed_ = false;
    int year_ = 0;
    int startMonth_ = 1;
    QStringList basicForms_{QStringLiteral("收支凭证粘贴簿")};
    QList<AcctOpeningRowText> rows_;
    Json subjects_ = Json::array();
    bool saving_ = false;
    bool judging_ = false;
    std::optional<AcctThresholds> serverThresholds_;
    std::optional<QString> registeredBookType_;
    bool judgedOnThisVisit_ = false;
    bool carriedForward_ = false;
    std::optional<int> sourceYear_;
    bool locked_ = false;
    bool openingLoaded_ = false;
    bool carriedBalanceOk_ = true;
    bool writtenByClose_ = false;
    QList<int> openingYears_;
    std::optional<int> viewedYear_;
    // Each opening read counts up; a reply older than the last request is dropped.
    quint64 openingGeneration_ = 0;
    int openingReads_ = 0;
    int profileReads_ = 0;
    int activeRow_ = -1;
    QString activeSide_;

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
