#pragma once

#include "core/acct/archives/acct_audit_log.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class LoadStateStack;
class QTimer;
class QToolButton;
class AcctAuditLogModel;
class AcctAuditLogProxy;

// "合规操作日志": the ledger's audit log newest first, 50 rows a page, searched by keyword (sent
// 300 ms after the last keystroke, applied locally at once), operation type, subject and dates.
// Read-only; shows no toast. Returns nothing.
class AcctAuditLogPage : public QWidget {
    Q_OBJECT
public:
    // What the list's model answers besides the title (Qt::DisplayRole).
    enum Role {
        kLinesRole = Qt::UserRole + 1,  // QStringList: the small lines under the title
        kGroupRole,                     // the view's group, for its sign
        kObjectRole,                    // "操作对象：…" or ""
    };

    // `bookType` "BASIC" keeps registers, not vouchers and subjects: the search hint says so.
    AcctAuditLogPage(QString phone, qint64 ledgerId, const QString& bookType = QStringLiteral("FULL"),
                     QWidget* parent = nullptr);
    ~AcctAuditLogPage() override;

    AcctAuditLogController& log() { return *log_; }
    QListView* listView() const { return list_; }
    QTimer* keywordTimer() const { return timer_; }
    // The rows the list shows now.
    int visibleCount() const;

    void pickDate(bool start);
    void clearFilter();
    void loadMore();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QCoro::Task<> chooseDate(bool start);
    void reload();
    void render();
    void onKeywordChanged(const QString& text);

    AcctAuditLogController* log_;
    AcctAuditLogModel* model_;
    AcctAuditLogProxy* proxy_;
    QTimer* timer_;
    QLineEdit* keyword_;
    QToolButton* clearKeyword_;
    QComboBox* action_;
    QComboBox* subject_;
    QWidget* subjectBox_;
    QPushButton* start_;
    QPushButton* end_;
    QPushButton* clear_;
    QLabel* summary_;
    LoadStateStack* stack_;
    QListView* list_;
    QPushButton* more_;
    bool filling_ = false;
};
