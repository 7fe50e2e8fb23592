#pragma once

// Recognition screens: the confirm table in which the user corrects recognised records and chooses
// ledger, screenshot upload and fund account. It saves nothing; its callers save.

#include "core/recognition/recognized_info.h"
#include "ui/kit/dialogs.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPlainTextEdit>
#include <optional>

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

// One text cell of the table: no frame of its own, one line high and growing to `maxLines`; only
// `allowed` characters get in, typed or pasted (all when empty); Enter ends the edit unless line
// breaks are allowed.
class RecordCellInput : public QPlainTextEdit {
    Q_OBJECT
public:
    RecordCellInput(const QString& hint, int maxLines, const QString& allowed = QString(),
                    bool allowNewline = false, QWidget* parent = nullptr);
    QString text() const { return toPlainText(); }
    void setText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void tapped();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    QString filtered(const QString& text) const;
    void fitHeight();

    int maxLines_;
    QString allowed_;
    bool allowNewline_;
};

struct RecognizeConfirmInputs {
    QString phone;
    std::optional<QString> ledger;
    std::optional<qint64> currentLedgerId;
    bool currentLedgerShared = false;
    std::optional<QString> filePath;
};

class RecognizeConfirmDialog : public AppDialog {
    Q_OBJECT
public:
    RecognizeConfirmDialog(QWidget* parent, RecognizedList records, RecognizeConfirmInputs inputs);

    const std::optional<RecognizeConfirmOutcome>& outcome() const { return outcome_; }
    // For tests and callers that look: the state the dialog shows.
    QString chosenLedger() const { return chosenLedger_; }
    QStringList offeredLedgers() const { return offeredLedgers_; }
    // The chosen ledger's id when another user shares it with this one (what a save sends); none
    // for an own ledger.
    std::optional<qint64> chosenSharedLedgerId() const;
    bool uploadChoice() const { return upload_; }
    bool fundInForce() const { return fundInForce_; }
    QString fundCode() const { return fundCode_; }
    const QList<recognize_confirm::FundOption>& fundOptions() const { return fundOptions_; }
    QString rowError() const { return rowError_; }
    int rowCount() const { return int(records_->size()); }
    RecordCellInput* cell(int row, int column) const;

    void addRow();
    void removeRow(int row);
    void pickLedger(const QString& name);
    // Runs when the user confirms: copies and checks every row.
    void handleConfirm();

    static const QList<QPair<QString, int>>& columns();

private:
    struct Row {
        RecordCellInput* category = nullptr;
        RecordCellInput* amount = nullptr;
        RecordCellInput* description = nullptr;
        RecordCellInput* date = nullptr;
        RecordCellInput* time = nullptr;
    };

    QCoro::Task<> loadLedgerNames();
    // What the chosen ledger is, as far as it is known: the session's current ledger by its id
    // while it is preselected, else the ledger list's entry for the name, else the ledger store's.
    std::optional<LedgerScopeInfo> chosenScope() const;
    QCoro::Task<> onLedgerChanged(QString name);
    QCoro::Task<> loadFundSubjects();
    QCoro::Task<> pickCategory(int row);
    QCoro::Task<> showRecordSource(int row);
    void clearFundSelection();
    void setRowError(const QString& error);
    void rebuildTable();
    // The narrowest each column may be so that its longest figure shows on one line, from the
    // table's font.
    QList<int> columnMinimumWidths() const;
    // Whether the table, `width` wide, must stack each row on two lines to show every figure whole.
    bool needsStackedRows(int width) const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void renderChoices();
    Row makeRow(const RecognizedInfo& record);

    RecognizedList records_;
    RecognizeConfirmInputs inputs_;
    QList<Row> rows_;
    QString rowError_;
    bool upload_ = false;
    QStringList offeredLedgers_;
    QString chosenLedger_;
    // The ledger the table opened with, and what the list read at the opening says of each name.
    QHash<QString, LedgerScopeInfo> listedScopes_;
    QList<recognize_confirm::FundOption> fundOptions_;
    bool fundInForce_ = false;
    QString fundCode_;
    std::optional<RecognizeConfirmOutcome> outcome_;

    QLabel* title_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* table_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QComboBox* ledgerBox_ = nullptr;
    QComboBox* uploadBox_ = nullptr;
    QLabel* uploadNote_ = nullptr;
    QWidget* fundRow_ = nullptr;
    QComboBox* fundBox_ = nullptr;
    QWidget* errorRow_ = nullptr;
    QLabel* errorText_ = nullptr;
    bool rendering_ = false;
    // Each row on two lines (type, category, amount; date, time, note) when the columns side by
    // side would cut a figure.
    bool stacked_ = false;
};

// Opens the confirm table over `context` (a tap outside does not close it); the cancel outcome, a
// confirmed outcome, or none when it was closed without one (callers treat none as a cancel).
QCoro::Task<std::optional<RecognizeConfirmOutcome>> showRecognizeConfirmDialog(
    QWidget* context, RecognizedList records, QString phone, std::optional<QString> ledger,
    std::optional<qint64> currentLedgerId, bool currentLedgerShared, std::optional<QString> filePath);

// The text view of a row's source: the title, the text selectable (or "（没有可显示的内容）"), "关闭".
QCoro::Task<> showSourceTextDialog(QWidget* context, QString text, QString title);
