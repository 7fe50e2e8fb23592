#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// The filing-basis figures of a year or month and the year's archive package: the rows' groups
// and dividers, the package files offered for one download each, and the screen's service work.
// The readers of the replies are in acct_tax_export_wire.h (core only).

// "增值税口径" for codes starting "VAT_", "经营所得口径" for "IT_", else "其他".
QString acctTaxExportGroupOf(const QString& item);
// What stands above row `index`: nothing for the first, a group divider where the group changes, a
// sub-group divider after IT_OPERATING, else a thin line.
enum class AcctTaxExportDivider { none, thin, group, subgroup };

// One filing-basis row as the screen shows it.
struct AcctTaxExportRow {
    // The trimmed item code.
    QString item;
    QString title;
    QString note;
    // As sent.
    QString amount;
    AcctTaxExportDivider dividerAbove = AcctTaxExportDivider::none;
};

// One file of the archive package.
struct AcctArchiveItem {
    QString key;
    QString title;
    QString fileName;
    QString downloadUrl;
    QString sizeText;
    bool operator==(const AcctArchiveItem&) const = default;
};
// The icon of a key: PACKAGE a zipped folder, REPORT_PDF a PDF, LEDGER_XLSX a table, MANIFEST_TXT a
// text, OTHER_DOCS a bank; a file otherwise.
QString acctArchiveIconOf(const QString& key);

// The screen's service work: the rows of the selected period (a read applies only while its
// period is still selected and no later read started), and the package export.
class AcctTaxExportController : public QObject {
    Q_OBJECT
public:
    AcctTaxExportController(QString phone, qint64 ledgerId, bool archiveOnly, int year, std::optional<int> month,
                            QObject* parent = nullptr);

    bool archiveOnly() const { return archiveOnly_; }
    int year() const { return year_; }
    std::optional<int> month() const { return month_; }
    bool isLoading() const { return loading_; }
    const QString& error() const { return error_; }
    const QList<AcctTaxExportRow>& rows() const { return rows_; }

    void setYear(int year);
    // None: the whole year. Ignored in the archive-only mode.
    void setMonth(std::optional<int> month);
    QCoro::Task<> load();

    struct ExportOutcome {
        QList<AcctArchiveItem> items;
        // Set when there is nothing to offer.
        QString toast;
    };
    QCoro::Task<ExportOutcome> exportPackage();

signals:
    void changed();

private:
    QString phone_;
    qint64 ledgerId_;
    bool archiveOnly_;
    int year_;
    std::optional<int> month_;
    bool loading_;
    QString error_;
    QList<AcctTaxExportRow> rows_;
    quint64 generation_ = 0;
};
