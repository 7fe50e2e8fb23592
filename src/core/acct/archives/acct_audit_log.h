#pragma once

#include "core/acct/archives/acct_audit_filter.h"
#include "core/ui/paged_rows.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// The audit-log screen's rows: first pages of 50 under the current filter and further pages
// appended. Every first-page load takes a generation; the answer of an older load (first or next
// page) is dropped, so a slow answer of an earlier filter never replaces or extends the rows of the
// current one. A next-page load runs one at a time.
class AcctAuditLogController : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;

    AcctAuditLogController(QString phone, qint64 ledgerId, QObject* parent = nullptr);

    // Also before the first load has begun.
    bool isLoading() const { return !started_ || pages_.isLoading(); }
    bool isLoadingMore() const { return pages_.isLoadingMore(); }
    const QString& error() const { return error_; }
    const QList<AcctAuditEntry>& logs() const { return pages_.rows(); }
    // The service's total, never fewer than the rows loaded; 0 after a failed first page.
    qint64 total() const { return pages_.total(); }
    int page() const { return pages_.query().page; }
    // True once the service said the books keep subjects; third-tier books keep none, and until the
    // first answer nothing is known: the screen offers a subject filter only while this holds.
    bool hasSubjects() const { return hasSubjects_; }
    // The codes of the subject filter's choices: every subject any audit row of the book names, as
    // the service read them with the last first page (not only those of the loaded rows), by code.
    const QStringList& subjectOptions() const { return subjectOptions_; }
    AcctAuditFilter& filter() { return filter_; }
    const AcctAuditFilter& filter() const { return filter_; }
    // The loaded rows that pass the filter, in order.
    QList<AcctAuditEntry> visibleLogs() const { return acctAuditFilterEntries(logs(), filter_); }
    // "1001 现金", or the code itself when no subject has it.
    QString subjectLabel(const QString& code) const;

    // The first page under the current filter, and the subjects the book's audit rows name.
    QCoro::Task<> load();
    // The next page; nothing while one runs.
    QCoro::Task<> loadMore();

signals:
    void changed();

private:
    QString phone_;
    qint64 ledgerId_;
    bool started_ = false;
    QString error_;
    PagedRows<AcctAuditEntry> pages_{{.limit = kPageSize}};
    // "code name" of each subject by its code.
    QHash<QString, QString> subjectLabels_;
    QStringList subjectOptions_;
    bool hasSubjects_ = false;
    AcctAuditFilter filter_;
};
