#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// The year end of one ledger: the year it works on, the carry forward and the archive ledger with
// its retention groups and destruction requests. Nothing here touches widgets. The readers of the
// replies are in acct_year_end_wire.h (core only).

// The three retention groups, in the order shown: "10 年", "30 年", "长期".
QStringList acctArchiveGroupLabels();

// One record of the archive ledger as its card shows it.
struct AcctArchiveRecord {
    // The retention group it falls into: "长期" the permanent ones (by keep-until or by kind), the
    // others the group their kind keeps that long; "" for none of the three.
    QString group;
    // "title", else "scope", else "".
    QString heading;
    // Kind, archiving time, keep-until, status, the attachments when there are any, and the
    // record-only note of a handover.
    QStringList subtitleLines;
    // "keep_until" as text ("" when absent).
    QString keepUntil;
    // "id" as text, and as a whole number for the destruction request.
    QString idText;
    std::optional<qint64> id;
};
// The records of the group, in their order.
QList<AcctArchiveRecord> acctArchiveGroupRecords(const QList<AcctArchiveRecord>& records,
                                                 const QString& label);

// What a carry forward answered: the voucher number (trimmed) of a success, or the refusal.
struct AcctCarryForwardResult {
    std::optional<QString> error;
    QString voucherNo;
};

// The years offered: the current year and the five before it, newest first, plus `year` when it
// lies outside them; only years of the books (from `startYear` on; 0 when it is not known).
QList<int> acctYearEndYearOptions(int currentYear, int year, int startYear);
// The year the screen opens on without one from the opener: the previous year while it is a year
// of the books and its December is open, else the current year (the start year when the books
// begin later).
int acctYearEndOpeningYear(int currentYear, int startYear, bool previousDecemberOpen);

// The note under the carry-forward heading: simple books close 营业收入 and 营业费用 into 本年应税所得
// (they have no other P&L subjects, nor 留存利润); other books the full list.
QString acctCarryForwardNote(const QString& bookType);
// Whether the archive part shows its tip, which speaks of third-tier books only: for BASIC books,
// and while the book type is unknown ("") for a screen that offers no carry forward (every opener
// offers it unless the books are third-tier).
bool acctArchiveTipShown(const QString& bookType, bool carryForwardOffered);

// The status line of the carry-forward card; `voucherNo` is the number returned while the screen
// is open ("" when none).
QString acctCarryForwardStatusLine(const QString& voucherNo, int year);
// The toast of a successful carry forward.
QString acctCarryForwardToast(const QString& voucherNo, int year);

// The destruction dialog's answer, texts trimmed.
struct AcctDestroyForm {
    QString conclusion;
    QString appraiser;
    QString appraisalDate;
    QString reason;
};
// Why the form cannot be sent: an empty conclusion, appraiser or date, or a date that does not
// read as an ISO-8601 date or date-time; nothing otherwise.
std::optional<QString> acctDestroyFormError(const AcctDestroyForm& form);

class AcctYearEnd : public QObject {
    Q_OBJECT
public:
    // `year`: the year the opener works on; none to choose it on open().
    AcctYearEnd(QString phone, qint64 ledgerId, std::optional<int> year, QObject* parent = nullptr);

    const QString& phone() const { return phone_; }
    qint64 ledgerId() const { return ledgerId_; }
    int year() const { return year_; }
    int currentYear() const { return currentYear_; }
    // The books' start year; 0 until the profile is read (or when it cannot be).
    int startYear() const { return startYear_; }
    // The books' type ("FULL", "SIMPLE", "BASIC"); "" until the profile is read.
    const QString& bookType() const { return bookType_; }
    bool isLoading() const { return loading_; }
    const QString& errorText() const { return errorText_; }
    const QList<AcctArchiveRecord>& records() const { return records_; }
    const QString& carryVoucherNo() const { return carryVoucherNo_; }

    // Reads the books' start year; without a year from the opener takes acctYearEndOpeningYear
    // (a December that cannot be read counts as closed). Then reads the archive ledger.
    QCoro::Task<> open();
    QCoro::Task<> selectYear(int year);
    // Reads the records of the year; an answer overtaken by a later read is dropped.
    QCoro::Task<> load();
    // Carries the year forward; keeps the voucher number of a success.
    QCoro::Task<AcctCarryForwardResult> carryForward();
    // Asks for the destruction of a record; the service's message when it refused.
    QCoro::Task<std::optional<QString>> destroy(AcctArchiveRecord record, AcctDestroyForm form);

signals:
    void changed();

private:
    QString phone_;
    qint64 ledgerId_;
    bool yearGiven_;
    int currentYear_;
    int year_;
    int startYear_ = 0;
    QString bookType_;
    bool loading_ = true;
    QString errorText_;
    QList<AcctArchiveRecord> records_;
    QString carryVoucherNo_;
    quint64 generation_ = 0;
};
