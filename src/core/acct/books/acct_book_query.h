#pragma once

#include "core/acct/books/acct_book_lines.h"
#include "core/acct/books/acct_trial_balance.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <array>
#include <memory>
#include <optional>

// The books of one ledger as the book query screen asks for them: general ledger, detail ledger,
// journal and trial balance (tab 0 to 3) of a year and a month or the whole year.
enum class AcctBookType { general, detail, journal, trial };

// "总分类账", "明细分类账", "日记账", "试算平衡".
QString acctBookTabLabel(AcctBookType book);

// What the copy button leaves: the text for the clipboard (empty when nothing is copied) and the
// toast that says what happened.
struct AcctBookCopy {
    QString text;
    QString toast;
};

// The state of the book query screen and its requests. Changing an input of the shown book's
// request (tab, year, month, journal or detail subject) requests it again, as does a subject list
// or profile that arrives; every new request of a tab replaces the one before, whose answer is
// then never shown. A repaint requests nothing.
class AcctBookQueryController : public QObject {
    Q_OBJECT
public:
    // What one tab page shows: its latest request running, or what it answered, read once.
    struct Page {
        bool loading = false;
        // An answer arrived (it may be a failure).
        bool answered = false;
        // The failure's message; empty when the book came.
        QString error;
        // The general ledger's and journal's rows, or the detail ledger's after its subject filter.
        QList<acct_book_text::BookLine> lines;
        // The detail ledger's subject filter.
        QList<acct_book_text::SubjectOption> detailOptions;
        // The trial balance.
        acct_trial::Columns trial;
        // Which request the result answers; a page shows each result once.
        quint64 generation = 0;
    };

    AcctBookQueryController(QString phone, qint64 ledgerId, QObject* parent = nullptr);
    ~AcctBookQueryController() override;

    // Starts the subject load, then the profile load, then the request of the shown book; waits for
    // none of them.
    void open();

    const QString& phone() const { return phone_; }
    qint64 ledgerId() const { return ledgerId_; }
    AcctBookType currentType() const { return type_; }
    int year() const { return year_; }
    const std::optional<int>& month() const { return month_; }
    // The header card's text from the profile.
    QString headerText() const;
    // The journal subject selector's entries in reply order; none until the subjects came.
    const QList<acct_book_text::JournalEntry>& journalEntries() const { return journalEntries_; }
    const acct_book_text::DirectionMap& directions() const;
    const std::optional<QString>& journalCode() const { return journalCode_; }
    const std::optional<QString>& detailCode() const { return detailCode_; }
    const Page& page(AcctBookType book) const { return pages_[size_t(book)]; }
    // The years offered: the current year − 5 up to the current year.
    QList<int> years() const;

    void setType(AcctBookType book);
    // Choosing a year or month clears the detail subject.
    void setYear(int year);
    void setMonth(std::optional<int> month);
    // The detail subject stays.
    void setJournalCode(const QString& code);
    void setDetailCode(std::optional<QString> code);
    // Asks for the shown book again (after a failure).
    void retry() { reload(); }

    // Asks for the shown book anew (the tab keeps what it shows) and makes its clipboard text; the
    // text describes the request as it was sent, whatever changes while it runs.
    QCoro::Task<AcctBookCopy> copyCurrentBook() const;

signals:
    void changed();

private:
    struct Wire;
    QCoro::Task<> loadJournalSubjects();
    QCoro::Task<> loadProfile();
    QCoro::Task<> load(AcctBookType book);
    void reload();

    QString phone_;
    qint64 ledgerId_;
    AcctBookType type_ = AcctBookType::general;
    int year_;
    int currentYear_;
    std::optional<int> month_;
    // The profile and journal subjects as they came.
    std::unique_ptr<Wire> wire_;
    QList<acct_book_text::JournalEntry> journalEntries_;
    std::optional<QString> journalCode_;
    std::optional<QString> detailCode_;
    std::array<Page, 4> pages_;
    std::array<quint64, 4> generations_{};
};
