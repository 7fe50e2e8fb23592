#pragma once

#include "base/json_util.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class AppBar;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

// One accounting voucher of a business ledger. For now it only shows: given a voucher ({"id"}, with
// "status" and "voucher_no" as fallbacks), it loads that voucher and shows its number, date,
// status and entry lines with their totals, read-only; without one it shows an empty new voucher.
// The back button closes it; it returns nothing.
class AcctVoucherEditPage : public QWidget {
    Q_OBJECT
public:
    AcctVoucherEditPage(QString phone, qint64 ledgerId, std::optional<Json> voucher, int pageYear,
                        std::optional<int> pageMonth, QWidget* parent = nullptr);

    const QString& phone() const { return phone_; }
    qint64 ledgerId() const { return ledgerId_; }
    std::optional<qint64> voucherId() const { return voucherId_; }
    int pageYear() const { return pageYear_; }
    std::optional<int> pageMonth() const { return pageMonth_; }
    bool isLoading() const { return loading_; }
    // The entry lines as shown: {"summary", "subject_code", "debit", "credit"}.
    const Json& entries() const { return entries_; }

private:
    QCoro::Task<> loadSubjects();
    QCoro::Task<> loadDetail();
    void applyDetail(const Json& data);
    void render();

    QString phone_;
    qint64 ledgerId_;
    Json opening_;
    std::optional<qint64> voucherId_;
    int pageYear_;
    std::optional<int> pageMonth_;

    bool loading_ = false;
    QString status_ = QStringLiteral("DRAFT");
    QString voucherNo_;
    QString voucherDate_;
    QString summary_;
    Json entries_ = Json::array();
    // Subject code → name, for the lines.
    Json subjects_ = Json::array();

    AppBar* bar_;
    QStackedLayout* stack_;
    QLabel* header_;
    QVBoxLayout* lines_;
    QLabel* totals_;
};
