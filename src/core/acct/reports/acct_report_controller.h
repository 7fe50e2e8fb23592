#pragma once

#include "core/acct/acct_books_start.h"
#include "core/acct/reports/acct_report.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// The years the report screen offers: `todayYear` and the five before it, none before the books'
// start year when it is known (then the start year at least, also when it lies after today's).
QList<int> acctReportYearOptions(int todayYear, const std::optional<AcctBooksStart>& start);
// The months of `year` it offers: 1 to 12, in the start year none before the start month.
QList<int> acctReportMonthOptions(int year, const std::optional<AcctBooksStart>& start);

// The report screen's service work: the selected period and its status, one report answer per
// type, the report store the copy reads, and the year's two report inputs with their save. Every
// read applies only while what it was made for is still selected and no later read of the same kind
// has started. No widgets.
class AcctReportController : public QObject {
    Q_OBJECT
public:
    // What one report tab shows: the answer to the latest request for its type.
    struct Tab {
        bool loading = true;
        bool success = false;
        // The failure's message ("" when the service sent none).
        QString message;
        // The object rows of the answer; the balance sheet's also as its two columns.
        QList<AcctReportRow> rows;
        AcctBalanceSheetRows sheet;
        bool fromSnapshot = false;
        // The notice of subjects no statutory line takes; "" for none.
        QString unclassifiedNotice;
        // Changes whenever the tab's content does.
        quint64 revision = 0;
    };

    AcctReportController(QString phone, qint64 ledgerId, QString bookType, int year, int month,
                         QObject* parent = nullptr);

    const QString& phone() const { return phone_; }
    qint64 ledgerId() const { return ledgerId_; }
    bool singleReport() const { return single_; }
    bool isBasic() const { return basic_; }
    // "FULL", "SIMPLE" or "BASIC", as the page was opened with.
    const QString& bookType() const { return bookType_; }
    const QStringList& types() const { return types_; }
    int year() const { return year_; }
    int month() const { return month_; }

    const Tab& tab(const QString& type) const;
    // What the report store holds of a type for the selected period: the rows of the latest answer
    // (none after a failure) with their plain-text copy and the count its toast names.
    struct Stored {
        QList<AcctReportRow> rows;
        QString copyText;
        int copyCount = 0;
    };
    // None for a type not answered yet.
    std::optional<Stored> stored(const QString& type) const;
    // The month the books start in, once the profile is read (none before, or when unknown).
    const std::optional<AcctBooksStart>& booksStart() const { return booksStart_; }
    // "OPEN", "CLOSED", or "" while unread and after a failed read.
    const QString& periodStatus() const { return periodStatus_; }

    // The report inputs of the selected year.
    bool inputsLoaded() const { return inputsLoaded_; }
    bool yearClosed() const { return yearClosed_; }
    // The year is carried forward, or has nothing to carry: its December may close.
    bool yearEndDone() const { return yearEndDone_; }
    bool saving() const { return saving_; }
    const QString& inputsError() const { return inputsError_; }
    const QString& lossText() const { return lossText_; }
    const QString& overdueText() const { return overdueText_; }
    // The fields as typed.
    void setInputTexts(QString loss, QString overdue);

    // Reads the books' start, the inputs, the period status and every report.
    void open();
    // A new year: store emptied, inputs and status read again, reports requested.
    void setYear(int year);
    // A new month: store emptied, status read again, reports requested (inputs belong to the year).
    void setMonth(int month);
    // Requests every report of the book type for the selected period.
    void refresh();
    // Reads the selected month's status; a successful close calls it.
    QCoro::Task<> loadPeriodStatus();
    QCoro::Task<> loadInputs();
    // Reads again whether the selected year is carried forward, leaving the typed input texts as
    // they are, and requests the reports again (a carry forward changed the year's books). Run on
    // return from the year-end screen; a failed read changes nothing.
    QCoro::Task<> loadYearState();
    // Saves the typed inputs; answers the toast to show ("" for none, while a save runs).
    QCoro::Task<QString> saveInputs();

    // How an export ended: a toast, or the dialog that names what the cover still lacks.
    struct ExportOutcome {
        bool missingInfo = false;
        QString text;
    };
    // Exports the selected period's reports as a printable file into the Downloads folder and shows
    // it there. Several may run at once.
    QCoro::Task<ExportOutcome> exportReports();

signals:
    void changed();
    // The input texts were replaced by a read or a save (not by typing).
    void inputTextsReplaced();

private:
    QCoro::Task<> loadReport(QString type);
    QCoro::Task<> loadBooksStart();

    QString phone_;
    qint64 ledgerId_;
    bool single_;
    bool basic_;
    QString bookType_;
    QStringList types_;
    int year_;
    int month_;
    QHash<QString, Tab> tabs_;
    quint64 revisions_ = 0;
    QHash<QString, quint64> generations_;
    QHash<QString, Stored> store_;
    std::optional<AcctBooksStart> booksStart_;
    QString periodStatus_;
    quint64 statusGeneration_ = 0;
    bool inputsLoaded_ = false;
    bool yearClosed_ = false;
    bool yearEndDone_ = false;
    bool saving_ = false;
    QString inputsError_;
    QString lossText_;
    QString overdueText_;
    quint64 inputsGeneration_ = 0;
    quint64 yearStateGeneration_ = 0;
};
