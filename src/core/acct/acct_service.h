#pragma once

#include "base/json_util.h"
#include "core/foundation/net/service_result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// Query parameters in the order they are sent.
using AcctQuery = QList<QPair<QString, QString>>;

// The reply of one request to the accounting service, whatever became of it. Only AcctService
// makes these; a value never changes once made.
class AcctResult {
public:
    // The service accepted the request: "success" was JSON true or "code" was the number 1000.
    bool success() const { return success_; }
    // The service's code; codes::kAcctNoCode (-1) when the reply had none and for every local
    // failure (transport, HTTP 500 and above, an unreadable reply).
    qint64 code() const { return code_; }
    // The service's message ("" when it sent none), or the client's own text of a local failure.
    const QString& message() const { return message_; }
    // The reply's "data" object; an empty object when it had none.
    const Json& data() const { return data_; }
    // data "list" when it is an array; an empty array otherwise.
    const Json& list() const;

private:
    friend class AcctService;
    AcctResult(bool success, qint64 code, QString message, Json data);

    bool success_ = false;
    qint64 code_ = 0;
    QString message_;
    Json data_;
};

// The optional filters and the page of AcctService::vouchers.
struct AcctVoucherQuery {
    std::optional<int> year;
    std::optional<int> month;
    // Sent only when not empty.
    QString status;
    int page = 1;
    int limit = 20;
};

// The only client of the accounting service under "/mosstally/api/acct/". No instances, no state,
// no cache, no retries, no logging of its own (HttpService logs every exchange).
//
// Every call sends through callService (token, refresh on 401, the read-only write guard) and
// answers an AcctResult; none throws. Its reading (kReading): the status decides first (500 and
// above: unavailable, code -1, only the message of an envelope read: the result then carries that
// message, else the unavailable text), then the body must be a JSON object whose "code", when
// present, is a number and whose "data", when present, is an object. Anything else is unreadable.
class AcctService {
public:
    AcctService() = delete;

    // The texts of the three local failures (kAcctFailures).
    static const QString& kNetworkFailureMessage;
    static const QString& kServiceUnavailableMessage;
    static const QString& kUnreadableMessage;

    // A GET of a whole path with the query as given; for accounting paths without a wrapper.
    static QCoro::Task<AcctResult> rawGet(QString path, AcctQuery query = {});
    // A POST of a whole path; slow operations pass their own time-out.
    static QCoro::Task<AcctResult> rawPost(QString path, Json body,
                                           std::chrono::milliseconds timeout = kDefaultTimeout);
    // A multipart POST of a whole path: the text fields, then each file as a part "image"
    // (HttpService::uploadFiles, 120 s).
    static QCoro::Task<AcctResult> rawUploadFiles(QString path, QList<QPair<QString, QString>> fields,
                                                  QStringList filePaths);

    // ---- reads: each sends "phone" and "ledger_id" first ----

    // data {"registered", "enabled", "book_type"}.
    static QCoro::Task<AcctResult> profile(QString phone, qint64 ledgerId);
    // list: the ledger's chart of subjects.
    static QCoro::Task<AcctResult> subjects(QString phone, qint64 ledgerId);
    // Then "page" and "limit", then each filter that is not blank, trimmed: data {"list", "total"}.
    struct AuditFilter {
        QString keyword;
        QString action;
        QString subjectCode;
        QString startDate;
        QString endDate;
        QString targetType;
        QString targetId;
    };
    static QCoro::Task<AcctResult> auditLogs(QString phone, qint64 ledgerId, int page, int limit,
                                             AuditFilter filter = {});
    // data {"keeps_subjects", "list": [{"code", "name"}]}: the subjects any audit row of the ledger
    // names, by code.
    static QCoro::Task<AcctResult> auditLogSubjects(QString phone, qint64 ledgerId);

    // list: the category-to-subject map.
    static QCoro::Task<AcctResult> categoryMap(QString phone, qint64 ledgerId);
    // list: the category-to-register map.
    static QCoro::Task<AcctResult> categoryBookMap(QString phone, qint64 ledgerId);
    // Then "year" and "month" when given, "status" when not empty, "page" and "limit".
    static QCoro::Task<AcctResult> vouchers(QString phone, qint64 ledgerId, AcctVoucherQuery query = {});
    // Then "record_id": the voucher made from that record.
    static QCoro::Task<AcctResult> voucherBySource(QString phone, qint64 ledgerId, qint64 recordId);
    // Then "voucher_id": data is the voucher with its "entries".
    static QCoro::Task<AcctResult> voucher(QString phone, qint64 ledgerId, qint64 voucherId);
    // Then "year": list holds one row per month, {"month", "status"} ("OPEN" or "CLOSED").
    static QCoro::Task<AcctResult> periods(QString phone, qint64 ledgerId, int year);
    // Then "year" and "month": data is the month's saved bank reconciliation statement.
    static QCoro::Task<AcctResult> bankReconciliation(QString phone, qint64 ledgerId, int year, int month);

    // Then "report_type", "year" and "month": data {"list", "from_snapshot", "unclassified"}.
    static QCoro::Task<AcctResult> report(QString phone, qint64 ledgerId, QString reportType, int year, int month);
    // Then "year": data {"loss_compensation", "overdue_loss", "year_closing_done"}.
    static QCoro::Task<AcctResult> reportInputs(QString phone, qint64 ledgerId, int year);
    // Then "year" and "month" when given: list of the filing-basis rows {"item", "title", "note",
    // "amount"}.
    static QCoro::Task<AcctResult> taxSummary(QString phone, qint64 ledgerId, std::optional<int> month, int year);
    // The books of a year, or of one month when `month` is given: then "year" and, only with a
    // month, "month"; list holds the book's rows.
    static QCoro::Task<AcctResult> generalLedger(QString phone, qint64 ledgerId, std::optional<int> month, int year);
    static QCoro::Task<AcctResult> detailLedger(QString phone, qint64 ledgerId, std::optional<int> month, int year);
    static QCoro::Task<AcctResult> trialBalance(QString phone, qint64 ledgerId, std::optional<int> month, int year);
    // The same query, then "subject_code": the journal of that subject.
    static QCoro::Task<AcctResult> journal(QString phone, qint64 ledgerId, std::optional<int> month,
                                           QString subjectCode, int year);

    // ---- writes: the caller builds the whole body, with "phone" and "ledger_id" (a number) ----

    // The year's two report inputs; answers as reportInputs.
    static QCoro::Task<AcctResult> saveReportInputs(Json body);
    // The archive package of a year (or a month): data {"items"}; the write guard counts it a read.
    static QCoro::Task<AcctResult> archiveExport(Json body);
    static QCoro::Task<AcctResult> saveCategoryMap(Json body);
    // The category-to-register map of third-tier books, replaced whole.
    static QCoro::Task<AcctResult> saveCategoryBookMap(Json body);
    // Waits up to 60 s: the service may ask its AI.
    static QCoro::Task<AcctResult> suggestCategoryMap(Json body);
    static QCoro::Task<AcctResult> saveVoucher(Json body);
    static QCoro::Task<AcctResult> deleteVoucher(Json body);
    static QCoro::Task<AcctResult> submitVoucher(Json body);
    static QCoro::Task<AcctResult> postVoucher(Json body);
    static QCoro::Task<AcctResult> reverseVoucher(Json body);
    static QCoro::Task<AcctResult> bindVoucherAttachment(Json body);
    // Closes a month for good: {"phone", "ledger_id", "year", "month"}.
    static QCoro::Task<AcctResult> closePeriod(Json body);

    // ---- the books' set-up, the chart of subjects and the pairings ----

    // Then "registered_capital" and "monthly_sales" as decimal texts that always carry a fraction
    // ("200000.0"): data {"thresholds"}.
    static QCoro::Task<AcctResult> setupAdvice(QString phone, qint64 ledgerId, double registeredCapital,
                                               double monthlySales);
    // "phone" alone: list of {"ledger_id", "registered", "enabled", "book_type"} of every own
    // business ledger.
    static QCoro::Task<AcctResult> ledgerStatuses(QString phone);
    // list: the ledger's own pairings {"code", "debit_partners", "credit_partners", "reason"}.
    static QCoro::Task<AcctResult> subjectPairings(QString phone, qint64 ledgerId);
    // Then "year": the year's opening balances.
    static QCoro::Task<AcctResult> opening(QString phone, qint64 ledgerId, int year);
    static QCoro::Task<AcctResult> saveProfile(Json body);
    static QCoro::Task<AcctResult> saveOpening(Json body);
    static QCoro::Task<AcctResult> saveSubject(Json body);
    static QCoro::Task<AcctResult> deleteSubject(Json body);
    static QCoro::Task<AcctResult> saveSubjectPairing(Json body);

    // The shortest decimal text of an amount with at least one decimal ("200000.0", "0.1").
    static QString decimalQueryText(double value);

    static constexpr std::chrono::milliseconds kDefaultTimeout{10000};
    static constexpr std::chrono::milliseconds kSuggestTimeout{60000};
    // How the accounting service's replies are read.
    static const ServiceReadOptions kReading;

private:
    // "/mosstally/api/acct/" + endpoint.
    static QString path(const QString& endpoint);
    static QCoro::Task<AcctResult> get(QString path, AcctQuery query);
    static QCoro::Task<AcctResult> post(QString path, Json body, std::chrono::milliseconds timeout);
    static AcctResult fromServiceResult(const ServiceResult& result);
    static AcctResult failure(const QString& message);
    // "phone" and "ledger_id", the start of every wrapper's query.
    static AcctQuery scope(const QString& phone, qint64 ledgerId);
    // scope, then "year" and, only when given, "month".
    static AcctQuery bookQuery(const QString& phone, qint64 ledgerId, std::optional<int> month, int year);
};
