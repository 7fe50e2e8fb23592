#pragma once

#include "core/acct/setup/acct_book_type_judge.h"
#include "core/acct/setup/acct_opening_card.h"
#include "core/acct/setup/acct_setup.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The set-up wizard's data: the profile, the chart of subjects and the opening rows of one
// business ledger as read, what the user chose and typed, the judging of the book type and the
// save. No widgets; the page draws what it holds and shows what its answers say.

// The chart as the service sent it; only the wizard reads it.
struct AcctSetupChart;

// A dialog that only informs: its title, text, button and the button's object name.
struct AcctSetupNotice {
    QString title;
    QString text;
    QString button;
    QString key;
};

// Why the save does not start: a toast text, or a dialog.
struct AcctSetupSaveBlock {
    QString toast;
    std::optional<AcctSetupNotice> dialog;
};

// How a save went.
struct AcctSetupSaveOutcome {
    enum class Kind {
        // The profile was not saved; `message` is the service's text.
        failed,
        // The profile was saved, the opening refused for not matching last year's close.
        carryMismatch,
        // The profile was saved, the opening not.
        openingFailed,
        done,
    };
    Kind kind = Kind::failed;
    QString message;
    // Opening rows were sent with it.
    bool withRows = false;
    // Only the profile was saved: third-tier books have no openings.
    bool basic = false;
};

class AcctSetupWizard : public QObject {
    Q_OBJECT
public:
    static const QString kLockedToast;
    static const QString kJudgeFirst;

    AcctSetupWizard(QString phone, qint64 ledgerId, int year, QObject* parent = nullptr);
    ~AcctSetupWizard() override;

    const QString& bookType() const { return bookType_; }
    const QString& businessType() const { return businessType_; }
    const QString& judgedText() const { return judgedText_; }
    bool isJudged() const { return !judgedText_.isEmpty(); }
    bool isBasicBook() const { return isJudged() && bookType_ == u"BASIC"; }
    // The type was judged on this visit (not read from a registered profile).
    bool isJudgedOnThisVisit() const { return judgedOnThisVisit_; }
    bool isLocked() const { return locked_; }
    // The closed months that alone lock the set-up ("2026-03", "2026-01 至 2026-03"); "" when the
    // books lock it (vouchers, register rows) or nothing does.
    const QString& lockedClosedMonths() const { return lockedClosedMonths_; }
    // What an action refused on a locked page is told: kLockedToast, or, when closed months alone
    // lock it, the same naming those months.
    QString lockedToast() const;
    bool isSaving() const { return saving_; }
    bool isJudging() const { return judging_; }
    bool isFiled() const { return filed_; }
    int year() const { return year_; }
    int startMonth() const { return startMonth_; }
    const QStringList& basicForms() const { return basicForms_; }
    const QString& capitalText() const { return capitalText_; }
    const QString& salesText() const { return salesText_; }
    // Both scale amounts read as amounts.
    bool scaleReady() const;
    const std::optional<AcctThresholds>& serverThresholds() const { return serverThresholds_; }
    // The year whose openings are shown: the start year, or on a locked page the year the user
    // chose among the years that have openings.
    int openingYear() const { return viewedYear_.value_or(year_); }
    const QList<int>& openingYears() const { return openingYears_; }
    bool isOpeningReadOnly() const { return locked_ || writtenByClose_; }
    bool isWrittenByClose() const { return writtenByClose_; }
    bool isCarriedForward() const { return carriedForward_; }
    std::optional<int> sourceYear() const { return sourceYear_; }
    bool isOpeningLoaded() const { return openingLoaded_; }
    bool isCarriedBalanceOk() const { return carriedBalanceOk_; }
    const QList<AcctOpeningRowText>& openingRows() const { return rows_; }
    int activeRow() const { return activeRow_; }
    const QString& activeSide() const { return activeSide_; }
    int subjectCount() const;
    int openingReads() const { return openingReads_; }
    int profileReads() const { return profileReads_; }
    // The first reads of the profile, the chart and the openings (of the stored start year) are
    // still out: nothing the page would show is known yet.
    bool isFirstReading() const { return !firstReadsDone_; }
    // Why the stored profile or openings are unknown (the profile's failure first): the last read
    // of either got no answer of the service, or a refusal other than "not enabled" (a ledger
    // without books has no openings, which is known). Nothing while neither failed.
    std::optional<QString> readFailure() const;

    // The opening card's view of the rows over the chart.
    AcctOpeningCardView openingCardView(int activeRow, const QString& activeSide) const;
    // The direction guide's lists and the chart's owner's capital subject.
    AcctOpeningGuideLists openingGuideLists() const;
    QString ownerSubjectLabel() const;

    // The user's choices; the page redraws after them. A scale amount the user typed is kept over
    // what a later read of the profile brings.
    void setBusinessType(QString type) { businessType_ = std::move(type); }
    void setCapitalText(QString text) {
        capitalText_ = std::move(text);
        capitalTyped_ = true;
    }
    void setSalesText(QString text) {
        salesText_ = std::move(text);
        salesTyped_ = true;
    }
    void setFiled(bool filed) { filed_ = filed; }
    void setBasicForm(const QString& form, bool on);
    void setStartMonth(int month) { startMonth_ = month; }
    // A new start year or viewed year drops the rows; the page then loads the openings.
    void setYear(int year);
    void setViewedYear(int year);

    // The opening card's edits; false when refused (read-only, no such row).
    void setOpeningRows(QList<AcctOpeningRowText> rows);
    bool setRowCode(int index, const QString& code);
    bool setRowAmount(int index, const QString& side, const QString& text);
    bool removeRow(int index);
    // Why a row cannot be added: a toast text, "" for none to show; nullopt when it can.
    std::optional<QString> addRowRefusal() const;
    void addRow(const QString& debit = QString(), const QString& credit = QString(),
                const QString& side = QString());
    void clearOpeningRows();

    QCoro::Task<> loadSubjects();
    // A profile whose start year differs moves the wizard to that year and reads its openings. A
    // registered profile's thresholds are then read as a judgement reads them (loadThresholds).
    QCoro::Task<> loadProfile();
    // The service's thresholds for the scale amounts held; kept when it answers.
    QCoro::Task<> loadThresholds();
    // A reply to an earlier request is dropped, so no year's rows land in another.
    QCoro::Task<> loadOpening();
    // The rows dropped and read again.
    QCoro::Task<> reloadOpening();
    // Reads again what failed to be read (readFailure), one after the other.
    QCoro::Task<> retryFailedReads();
    // Judges the book type (the service's thresholds when it answers) and registers a type with
    // subjects at once; the text to toast, if any.
    QCoro::Task<std::optional<QString>> judge();

    // What stops a save before anything is sent; nullopt when it may start.
    std::optional<AcctSetupSaveBlock> saveBlock() const;
    // Saves the profile enabled, then the opening rows (third-tier books: the profile alone).
    QCoro::Task<AcctSetupSaveOutcome> saveAndEnable();

signals:
    // Any of the state above changed.
    void changed();
    // The opening rows or the active row were edited (setOpeningRows, the row edits, addRow).
    void openingRowsChanged();
    // A registered profile brought the scale amounts ("" for one it did not bring).
    void scaleTextsRead(const QString& capital, const QString& sales);

private:
    QCoro::Task<std::optional<QString>> applyJudgedType(QString type);
    QCoro::Task<AcctSetupSaveOutcome> enableProfileOnly();
    AcctSetupAnswers answers() const;
    // Latches the end of the first reads once all three are in.
    void noteFirstReads();

    QString phone_;
    qint64 ledgerId_;
    QString bookType_ = QStringLiteral("FULL");
    QString businessType_ = QStringLiteral("SERVICE");
    QString judgedText_;
    QString capitalText_;
    QString salesText_;
    bool capitalTyped_ = false;
    bool salesTyped_ = false;
    bool filed_ = false;
    int year_;
    int startMonth_ = 1;
    QStringList basicForms_{QStringLiteral("收支凭证粘贴簿")};
    QList<AcctOpeningRowText> rows_;
    std::unique_ptr<AcctSetupChart> chart_;
    bool saving_ = false;
    bool judging_ = false;
    std::optional<AcctThresholds> serverThresholds_;
    std::optional<QString> registeredBookType_;
    bool judgedOnThisVisit_ = false;
    bool carriedForward_ = false;
    std::optional<int> sourceYear_;
    bool locked_ = false;
    QString lockedClosedMonths_;
    bool openingLoaded_ = false;
    bool carriedBalanceOk_ = true;
    bool writtenByClose_ = false;
    QList<int> openingYears_;
    std::optional<int> viewedYear_;
    quint64 openingGeneration_ = 0;
    int openingReads_ = 0;
    int profileReads_ = 0;
    bool subjectsRead_ = false;
    // A read of the openings of the current generation is out.
    bool openingPending_ = false;
    bool firstReadsDone_ = false;
    std::optional<QString> profileFailure_;
    std::optional<QString> openingFailure_;
    int activeRow_ = -1;
    QString activeSide_;
};
