#pragma once

#include "core/acct/reports/acct_report_controller.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QWidget>

class AcctReportInputsCard;
class LoadStateStack;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTabBar;
class QToolButton;
class QVBoxLayout;

// "报表与月末结账": the statutory reports of one month of a business ledger, one tab per report of the
// book type (SIMPLE and BASIC books: the taxable income report alone), with the year's report
// inputs card in the income tabs, the period's status, the plain-text copy of the selected tab and,
// below the reports, the places of the month-end close card and the export card. Returns nothing.
class AcctReportPage : public QWidget {
    Q_OBJECT
public:
    AcctReportPage(QString phone, qint64 ledgerId, QString bookType, QWidget* parent = nullptr);
    ~AcctReportPage() override;

    AcctReportController& reports() { return *reports_; }
    QTabBar* tabBar() const { return tabs_; }
    QComboBox* yearBox() const { return year_; }
    QComboBox* monthBox() const { return month_; }
    QLabel* statusLabel() const { return status_; }
    QToolButton* copyButton() const { return copy_; }
    // The tab content of a report type; null for a type the book type lacks.
    QWidget* tabWidget(const QString& type) const;
    // Where the month-end close card and the export card stand, under the report area.
    QVBoxLayout* closeCardSlot() const { return closeSlot_; }
    QVBoxLayout* exportCardSlot() const { return exportSlot_; }
    // "导出 PDF（含封面与签章位）": always enabled; each press starts its own export.
    QPushButton* exportButton() const { return exportButton_; }

    // The loading, failed, empty or shown state of a type's tab, and the table of its rows; null for a
    // type the book type lacks.
    LoadStateStack* tabState(const QString& type) const;
    QTableView* reportTable(const QString& type) const;

    // The report type of the selected tab.
    QString currentReportType() const;
    // Copies the selected tab's stored rows to the clipboard as text, with its toast.
    void copyCurrentReport();

private:
    struct TabParts;
    // A report's tab: its scroll area, with its parts recorded in `parts`.
    QWidget* buildTab(const QString& type, TabParts& parts);
    void render();
    // The year and month boxes offer the periods of the books (none before their start once it is
    // read); a selection they no longer offer moves to the nearest that they do.
    void fillPeriodBoxes();
    void renderTab(const QString& type, TabParts& parts);
    void syncInputTexts();
    QCoro::Task<> saveInputs();
    QWidget* exportCard();
    QCoro::Task<> exportReports();

    AcctReportController* reports_;
    QTabBar* tabs_;
    QComboBox* year_;
    QComboBox* month_;
    QLabel* status_;
    QToolButton* copy_;
    QStackedWidget* stack_;
    QVBoxLayout* closeSlot_;
    QVBoxLayout* exportSlot_;
    QPushButton* exportButton_ = nullptr;
    QHash<QString, TabParts*> parts_;
    QList<AcctReportInputsCard*> cards_;
    // What the period boxes were last filled for.
    std::optional<AcctBooksStart> filledStart_;
    int filledYear_ = 0;
};
