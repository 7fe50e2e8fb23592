#pragma once

#include "core/acct/books/acct_book_query.h"

#include <QWidget>
#include <array>

class AcctBookRowsModel;
class LoadStateStack;
class AcctGuideCard;
class AcctTrialBalanceTable;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SlidingStack;

// "账簿查询": the general ledger, detail ledger, journal and trial balance of one ledger for a year
// and a month or the whole year, one tab each, as the service computes them; the copy button puts
// the shown book on the clipboard as text. Changes nothing on the service; returns nothing.
class AcctBookQueryPage : public QWidget {
    Q_OBJECT
public:
    // What a book list's model answers besides the title (Qt::DisplayRole).
    enum Role {
        kLinesRole = Qt::UserRole + 1,  // QVariantList of QVariantMap {text, right, size, bold, color}
        kTrailingRole,                  // the balance text at the right end ("" for none)
    };

    AcctBookQueryPage(QString phone, qint64 ledgerId, QWidget* parent = nullptr);
    ~AcctBookQueryPage() override;

    AcctBookQueryController& query() { return *query_; }
    QPushButton* tab(int index) const { return tabs_[size_t(index)]; }
    // The book area: one page per tab, sliding to the selected one.
    SlidingStack* bookArea() const { return books_; }
    QComboBox* yearBox() const { return year_; }
    QComboBox* monthBox() const { return month_; }
    QComboBox* journalBox() const { return journal_; }
    QComboBox* detailBox() const { return detailSubject_; }
    QToolButton* copyButton() const { return copy_; }
    QLabel* header() const { return header_; }
    // The shown page of a tab: its progress, its message or its content widget.
    QWidget* shownContent(AcctBookType book) const;
    QListView* listOf(AcctBookType book) const { return lists_[size_t(book)]; }
    // The text in the place of the tab's book: what kept it from coming (the service's refusal, or
    // a failure), or that the period is empty.
    QLabel* messageOf(AcctBookType book) const;
    // The button under a failure that asks for the book again.
    QPushButton* retryOf(AcctBookType book) const;
    AcctTrialBalanceTable* trialTable() const { return trialTable_; }

    // The copy button's action.
    void copyCurrentBook();

private:
    void render();
    void renderPage(AcctBookType book);
    void renderDetailSelector(const QList<acct_book_text::SubjectOption>& options);
    void placeCopyButton();
    QCoro::Task<> copy();

    AcctBookQueryController* query_;
    std::array<QPushButton*, 4> tabs_{};
    QLabel* header_;
    AcctGuideCard* trialGuide_;
    QComboBox* year_;
    QComboBox* month_;
    QWidget* periodRow_;
    QWidget* journalRow_;
    QComboBox* journal_;
    QToolButton* copy_;
    SlidingStack* books_;
    std::array<LoadStateStack*, 4> states_{};
    std::array<QListView*, 4> lists_{};
    std::array<AcctBookRowsModel*, 4> models_{};
    QComboBox* detailSubject_;
    // The detail ledger's rows or its own empty text, under the subject filter.
    QStackedWidget* detailStack_;
    QLabel* detailEmpty_;
    AcctTrialBalanceTable* trialTable_;
    bool rendering_ = false;
    // What is on screen: the journal subjects listed and each tab's shown answer.
    QList<acct_book_text::JournalEntry> shownJournal_;
    std::array<quint64, 4> shownGeneration_{};
};
