#pragma once

#include "base/json_util.h"
#include "base/money.h"
#include "core/acct/acct_service.h"
#include "core/acct/books/acct_book_entry.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// The simple books (SIMPLE: five registers) and the plain registers of third-tier books (BASIC:
// three), as the books page reads and extends them: the register names, the rows of one register
// with their totals, and the requests of a new hand-made row and of a correction.

// "BASIC" gives the three plain registers; every other value the five simple-book registers.
QStringList acctBooksRegisters(const QString& bookType);
// "/mosstally/api/acct/simple-ledger" for BASIC, "/mosstally/api/acct/simple-books" otherwise; new
// rows and corrections of each go to the path they are read from.
QString acctBooksPath(bool basic);
// "本账册合计：" + all + "　（凭证汇总 " + voucher + " + 手工登记 " + manual + "）", each with two
// decimals, or "—" when missing or no number; "" when the totals are no object or empty. Totals
// that carry "income" and "expense" (registers of both directions) read "本账册合计：收入 " + income +
// "　支出 " + expense + "\n收支差额 " + their difference instead.
QString acctBooksTotalsText(const Json& totals);
// The words of a simple-book row's origin badge ("凭证汇总", "报表汇总", "流水登记", "发票导入"),
// "" for a hand-made row.
QString acctBooksOriginBadge(const Json& row);
// The row's "attachment_id" read as an integer (its text form); none when it does not read.
std::optional<qint64> acctBooksAttachmentId(const Json& row);

// The first line of a row: its date, an ideographic space and its summary.
QString acctBooksRowTitle(const Json& row);
// The row's "amount" as sent.
QString acctBooksRowAmount(const Json& row);
// What the correction of a row starts with: its date, summary and amount as trimmed text and its
// normalised direction.
struct AcctBookRowTexts {
    QString date;
    QString summary;
    QString amount;
    QString direction;
};
AcctBookRowTexts acctBooksRowTexts(const Json& row);

// The request body of a new row, or of a correction of the row `correctOf`.
Json acctBookEntryBody(const QString& phone, qint64 ledgerId, const QString& book, bool basic,
                       const AcctBookEntry& entry, std::optional<qint64> correctOf = std::nullopt);

// The rows of the selected register of one ledger's books. A read applies only while the register
// it was made for is still selected and no later read has started; rows of BASIC registers are
// ordered newest first on the client, those of the simple books kept in the service's order.
class AcctBooksController : public QObject {
    Q_OBJECT
public:
    AcctBooksController(QString phone, qint64 ledgerId, QString bookType, QObject* parent = nullptr);

    bool isBasic() const { return basic_; }
    const QStringList& registers() const { return registers_; }
    int currentIndex() const { return current_; }
    QString currentBook() const { return registers_.value(current_); }
    bool isLoading() const { return loading_; }
    const QString& error() const { return error_; }
    const Json& rows() const { return rows_; }
    const Json& totals() const { return totals_; }
    const QString& phone() const { return phone_; }
    qint64 ledgerId() const { return ledgerId_; }

    // Selects a register (ignored when out of range) and reads it.
    QCoro::Task<> select(int index);
    // Reads the selected register.
    QCoro::Task<> load();
    // Sends a new row (no `correctOf`) or a correction to the selected register; reads the
    // register again when the service accepted it.
    QCoro::Task<AcctResult> save(AcctBookEntry entry, std::optional<qint64> correctOf);

signals:
    void changed();

private:
    QString phone_;
    qint64 ledgerId_;
    bool basic_;
    QStringList registers_;
    int current_ = 0;
    quint64 generation_ = 0;
    bool loading_ = true;
    QString error_;
    Json rows_ = Json::array();
    Json totals_ = Json::object();
};
