#pragma once

#include "core/ledger/ledger_record_query.h"
#include "core/profile/export_archive.h"
#include "ui/kit/dialogs.h"

#include <QDate>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

// "导出数据": the ledger scope, the posting filter and the range of days, then the export with an
// overlay and a cancel. A click beside it does not close it. "导出" runs `runExport` with the
// chosen request and a question whether the user asked to stop; the dialog closes when it returns.
class ExportDialog : public AppDialog {
    Q_OBJECT
public:
    using RunExport = std::function<QCoro::Task<>(ExportRequest request, std::function<bool()> isCancelled)>;

    ExportDialog(QWidget* parent, QString phone, QList<LedgerScopeOption> options, QDate today,
                 QDate firstDate, RunExport runExport);

    bool isExporting() const { return exporting_; }
    bool isCancelled() const { return cancelled_; }
    // The request the form stands for now.
    ExportRequest request() const;
    QDate start() const { return start_; }
    QDate end() const { return end_; }
    void setStart(QDate day);
    void setEnd(QDate day);
    QComboBox* ledgerField() const { return ledger_; }
    QComboBox* postingField() const { return posting_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* exportButton() const { return export_; }

protected:
    // Esc does what "取消" does: closes the dialog, or asks a running export to stop.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* dateButton(bool isStart);
    void refresh();
    QCoro::Task<> exportNow();
    QCoro::Task<> pickDate(bool isStart);

    QString phone_;
    QList<LedgerScopeOption> options_;
    QDate firstDate_;
    QDate start_;
    QDate end_;
    RunExport runExport_;
    bool exporting_ = false;
    bool cancelled_ = false;
    QComboBox* ledger_ = nullptr;
    QComboBox* posting_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* endButton_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* export_ = nullptr;
    QWidget* overlay_ = nullptr;
};
