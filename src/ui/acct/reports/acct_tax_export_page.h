#pragma once

#include "core/acct/reports/acct_tax_export.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class LoadStateStack;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// "申报口径导出": the filing-basis figures of a year or month, for comparing with the tax returns,
// and the year's archive package; with `archiveOnly` (third-tier books) "会计档案归档包", the package
// alone. Each file of a package is offered for one download in a bottom sheet. Returns nothing.
class AcctTaxExportPage : public QWidget {
    Q_OBJECT
public:
    AcctTaxExportPage(QString phone, qint64 ledgerId, bool archiveOnly, QWidget* parent = nullptr);

    AcctTaxExportController& figures() { return *figures_; }
    QComboBox* yearBox() const { return year_; }
    // Null in the archive-only mode.
    QComboBox* monthBox() const { return month_; }
    QPushButton* exportButton() const { return export_; }

private:
    void render();
    QCoro::Task<> exportPackage();
    QCoro::Task<> showArchiveSheet(QList<AcctArchiveItem> items);
    // Downloads one file (opened, or shared for PACKAGE and the share button) and marks its row.
    QCoro::Task<> downloadItem(AcctArchiveItem item, bool share, QPointer<QLabel> mark);

    AcctTaxExportController* figures_;
    QComboBox* year_;
    QComboBox* month_ = nullptr;
    // The archive-only note, or the figures' load states.
    QStackedWidget* middle_;
    LoadStateStack* figuresBody_;
    QVBoxLayout* rows_;
    QPushButton* export_;
};
