#pragma once

#include "core/acct/books/acct_books.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

struct AcctBookEntryStart;

class AcctBooksListModel;
class LoadStateStack;
class QLabel;
class QPushButton;
class QListView;
class QTabBar;

// The simple books ("简易账账册", five registers) or the plain registers of third-tier books
// ("第三档账册（未达建账标准）", three), one tab per register: each register's rows with their
// source, amount, attachment and correction history, a row added by hand, and a correction of a
// hand-made row, which never changes the row it corrects. Every change is sent at once and the
// register read again after the service accepted it. Returns nothing.
class AcctBooksPage : public QWidget {
    Q_OBJECT
public:
    // What the list's model answers besides the first line (Qt::DisplayRole).
    enum Role {
        kLinesRole = Qt::UserRole + 1,  // QStringList: the grey lines under the first line
        kBadgeRole,                     // the origin badge's words ("" for none)
        kButtonsRole,                   // QStringList: the keys of the row's buttons, in order
        kAmountRole,                    // the amount as sent
        kMessageRole,                   // the line that stands in place of the rows
        kAddRole,                       // the add row
        kFailedRole,                    // bool: that line tells why the register could not be read
    };

    AcctBooksPage(QString phone, qint64 ledgerId, QString bookType, QWidget* parent = nullptr);
    ~AcctBooksPage() override;

    AcctBooksController& books() { return *books_; }
    QTabBar* tabBar() const { return tabs_; }
    QListView* listView() const { return list_; }
    QLabel* totalsBar() const { return totals_; }
    // Under the line of a register that could not be read: reads it again. Null otherwise.
    QPushButton* retryButton() const;

    // What a click on a row's button does: the key is one of kButtonsRole's
    // ("account_book_attachment_<id>", "account_book_changes_<id>", "account_book_correct_<id>").
    void pressRowButton(int row, const QString& key);
    void openAdd();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> add();
    QCoro::Task<> correct(AcctBookRow row);
    // The row dialog from `start` and the save of its entry, told with `saved`.
    QCoro::Task<> enter(AcctBookEntryStart start, std::optional<qint64> correctOf, QString saved);
    void render();

    AcctBooksController* books_;
    QTabBar* tabs_;
    LoadStateStack* state_;
    QListView* list_;
    AcctBooksListModel* model_;
    QLabel* totals_;
};
