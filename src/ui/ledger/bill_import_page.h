#pragma once

// The screens and dialogs of ledgers and records.

#include "core/bill/bill_file.h"
#include "core/bill/bill_import.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <string>

class LoginManager;
class QComboBox;
class QLabel;
class QPushButton;
class BillFileBox;

// "已等待 " follows this: whole minutes since the start, two digits at least, ":", and the seconds
// within the minute in two digits ("00:00", "01:05", "100:00").
QString billImportElapsedText(qint64 elapsedSeconds);

// The result of an import: "导入完成" (with the "AI 生成" badge when `data` says so), the counts,
// the first five failures and how many there were, and "知道了". A click outside or Esc closes it
// too. Resolves when it is closed.
QCoro::Task<> showBillImportResultDialog(QWidget* parent, BillImportSummary summary);

// "导入数据": a bill file (xlsx, xls or txt, at most 100 MiB) sent to the service, which writes its
// records into the chosen ledger; for business ledgers the written records then become voucher
// drafts. The file is read and turned into text off the event loop; one import at a time.
class BillImportPage : public QWidget {
    Q_OBJECT
public:
    BillImportPage(const QString& phone, LoginManager& loginManager, QWidget* parent = nullptr);
    // Stops a file still being read and waits for its worker.
    ~BillImportPage() override;

private:
    QCoro::Task<> loadLedgers();
    QCoro::Task<> pickBillFile();
    QCoro::Task<> startImport();
    // The text as it is, centred, in the one toast of the window for 3 s.
    void showTip(const QString& text);
    void refresh();

    QWidget* buildLedgerCard();
    QWidget* buildFileCard();
    QWidget* buildImportButton();

    QString phone_;
    LoginManager& loginManager_;

    QStringList ledgerNames_{QStringLiteral("私人"), QStringLiteral("个体户")};
    QString selectedLedger_ = QStringLiteral("私人");
    // The ledger list's ids by name, and which of them are shared with the user.
    QHash<QString, qint64> ledgerIds_;
    QSet<qint64> sharedLedgerIds_;
    std::optional<QString> fileName_;
    std::optional<QString> fileFormat_;
    // UTF-8, as the request carries it.
    std::string content_;
    QString contentEncoding_ = QStringLiteral("text");
    bool importing_ = false;
    bool ledgerListFailed_ = false;
    // A pick whose file is still being read; another tap waits for it.
    bool picking_ = false;
    QFuture<BillFileRead> reading_;

    QComboBox* ledgerBox_ = nullptr;
    QPushButton* ledgerRetry_ = nullptr;
    BillFileBox* fileBox_ = nullptr;
    QPushButton* importButton_ = nullptr;
};
