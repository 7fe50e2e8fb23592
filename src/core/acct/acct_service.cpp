/*
 * Sends accounting requests and folds whatever comes back into an AcctResult. The wrappers
 * assemble a query or take a ready body, prefix the endpoint and hand both to get or post, which
 * go through callService. The upload calls HttpService directly and reads the reply itself, with
 * the same reading options. Both ways meet in fromServiceResult, which separates the service's own
 * answers from local failures. Nothing is kept between calls.
 */
#include "core/acct/acct_service.h"

#include "base/result_codes.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"
#include "core/ui/failure_text.h"

#include <charconv>
#include <cmath>

// These are references into kAcctFailures, not copies. fromServiceResult hands the same table to
// failureText, so a text changed there changes in both places.
const QString& AcctService::kNetworkFailureMessage = kAcctFailures.network;
const QString& AcctService::kServiceUnavailableMessage = kAcctFailures.unavailable;
const QString& AcctService::kUnreadableMessage = kAcctFailures.unreadable;

AcctResult::AcctResult(bool success, qint64 code, QString message, Json data)
    : success_(success), code_(code), message_(std::move(message)), data_(std::move(data)) {}

// The result is a reference, so the fallback has to outlive the call; one static empty array
// serves every result without a list. A real list is part of this result's data, so the reference
// must not be kept longer than the result itself.
const Json& AcctResult::list() const {
    static const Json empty = Json::array();
    const Json& list = json::member(data_, "list");
    return list.is_array() ? list : empty;
}

// The prefix ends in a slash, so an endpoint starts without one: "voucher/post" becomes
// "/mosstally/api/acct/voucher/post".
QString AcctService::path(const QString& endpoint) {
    return QStringLiteral("/mosstally/api/acct/") + endpoint;
}

// The data is an empty object rather than null, so a caller can look up members on a failure just
// as on a success.
AcctResult AcctService::failure(const QString& message) {
    return AcctResult(false, codes::kAcctNoCode, message, Json::object());
}

// Used by callService and by the upload alike, so a reply is judged the same way whichever road it
// took. The missing code equals the one failure() sets, so the code alone does not tell a reply
// without a code from a local failure.
const ServiceReadOptions AcctService::kReading = {.missingCode = codes::kAcctNoCode,
                                                  .codeForm = CodeForm::anyNumber,
                                                  .strictCode = true,
                                                  .successFlagCounts = true,
                                                  .serverErrorIsUnavailable = true,
                                                  .dataMustBeObject = true};

// "ok" and "refused" are both answers of the service: its code, message and data pass through and
// only the success flag differs. The other kinds leave the switch and become a failure with code
// -1, empty data and the text failureText picks.
AcctResult AcctService::fromServiceResult(const ServiceResult& result) {
    switch (result.kind) {
        case ServiceResult::Kind::ok:
        case ServiceResult::Kind::refused:
            // Data of another type is replaced here, which keeps the rule that data() is an
            // object.
            return AcctResult(result.isOk(), result.code, result.message,
                              result.data.is_object() ? result.data : Json::object());
        // The kinds are listed without a default, so a compiler that checks switches over enums
        // can point here when a kind is added.
        case ServiceResult::Kind::unavailable:
        case ServiceResult::Kind::unreadable:
        case ServiceResult::Kind::timedOut:
        case ServiceResult::Kind::network:
        case ServiceResult::Kind::cutOff:
        case ServiceResult::Kind::storageFull:
            break;
    }
    return failure(failureText(result, kAcctFailures));
}

// Path and query are taken by value because the coroutine may suspend: its frame then owns them,
// while a reference could dangle once the caller's temporaries are gone. A GET has no body, hence
// the nullptr, and the time-out stays at the default of the call options.
QCoro::Task<AcctResult> AcctService::get(QString path, AcctQuery query) {
    co_return fromServiceResult(co_await callService(ServiceMethod::get, std::move(path), nullptr,
                                                     {.reading = kReading, .query = std::move(query)}));
}

// The time-out has no default here, so every wrapper has to name one.
QCoro::Task<AcctResult> AcctService::post(QString path, Json body, std::chrono::milliseconds timeout) {
    co_return fromServiceResult(co_await callService(ServiceMethod::post, std::move(path), std::move(body),
                                                     {.reading = kReading, .timeout = timeout}));
}

// The path goes out as given. A bare endpoint such as "profile" would lack the prefix that path()
// adds for the wrappers.
QCoro::Task<AcctResult> AcctService::rawGet(QString path, AcctQuery query) {
    return get(std::move(path), std::move(query));
}

// As with rawGet, the caller supplies the whole path.
QCoro::Task<AcctResult> AcctService::rawPost(QString path, Json body, std::chrono::milliseconds timeout) {
    return post(std::move(path), std::move(body), timeout);
}

QCoro::Task<AcctResult> AcctService::rawUploadFiles(QString path, QList<QPair<QString, QString>> fields,
                                                    QStringList filePaths) {
    // Declared outside the try so that only the upload itself is covered by the catch; it stays
    // empty when the upload threw.
    std::optional<HttpReply> reply;
    try {
        reply = co_await HttpService::uploadFiles(path, fields, filePaths);
    } catch (const std::exception&) {
        // A time-out, a transport failure or a file that cannot be read: no reply to read.
    }
    // Every caught exception ends in this one text, so the result does not say which of the causes
    // it was.
    if (!reply) co_return failure(kNetworkFailureMessage);
    // The status goes along with the body because the reading looks at it first: a 500 is
    // "unavailable" whatever the rest of the body holds.
    co_return fromServiceResult(readServiceReply(reply->statusCode, reply->body, kReading));
}

// The wrappers append to this list and it is sent in order, so ledger 7 in 2024 gives phone,
// ledger_id=7, year=2024. The id travels as text here, but as a number in the bodies of writes.
AcctQuery AcctService::scope(const QString& phone, qint64 ledgerId) {
    return {{QStringLiteral("phone"), phone}, {QStringLiteral("ledger_id"), QString::number(ledgerId)}};
}

// This wrapper is no coroutine, nor are the others that return get or post directly. The query is
// built at once and moved into the task, so nothing in the task refers to the wrapper's own
// arguments after it returns.
QCoro::Task<AcctResult> AcctService::profile(QString phone, qint64 ledgerId) {
    return get(path(QStringLiteral("profile")), scope(phone, ledgerId));
}

QCoro::Task<AcctResult> AcctService::subjects(QString phone, qint64 ledgerId) {
    return get(path(QStringLiteral("subjects")), scope(phone, ledgerId));
}

QCoro::Task<AcctResult> AcctService::auditLogSubjects(QString phone, qint64 ledgerId) {
    return get(path(QStringLiteral("audit-logs/subjects")), scope(phone, ledgerId));
}

QCoro::Task<AcctResult> AcctService::auditLogs(QString phone, qint64 ledgerId, int page, int limit,
                                               AuditFilter filter) {
    AcctQuery params = scope(phone, ledgerId);
    params.append({QStringLiteral("page"), QString::number(page)});
    params.append({QStringLiteral("limit"), QString::number(limit)});
    // The pointers refer to the by-value filter parameter and are used up before the function
    // returns. The order of this table is the order in which the filters are sent.
    const std::pair<const char*, const QString*> filters[] = {
        {"keyword", &filter.keyword},       {"action", &filter.action},         {"subject_code", &filter.subjectCode},
        {"start_date", &filter.startDate}, {"end_date", &filter.endDate},      {"target_type", &filter.targetType},
        {"target_id", &filter.targetId}};
    for (const auto& [key, value] : filters) {
        // A filter of blanks only is left out instead of being sent empty, and " cash " goes out
        // as "cash".
        const QString trimmed = value->trimmed();
        if (!trimmed.isEmpty()) params.append({QString::fromLatin1(key), trimmed});
    }
    return get(path(QStringLiteral("audit-logs")), std::move(params));
}

QCoro::Task<AcctResult> AcctService::categoryMap(QString phone, qint64 ledgerId) {
    return get(path(QStringLiteral("category-map")), scope(phone, ledgerId));
}

QCoro::Task<AcctResult> AcctService::categoryBookMap(QString phone, qint64 ledgerId) {
    return get(path(QStringLiteral("category-book-map")), scope(phone, ledgerId));
}

QCoro::Task<AcctResult> AcctService::vouchers(QString phone, qint64 ledgerId, AcctVoucherQuery query) {
    AcctQuery params = scope(phone, ledgerId);
    // Absence is marked by the optional, not by 0, so a stored 0 would be sent. Year and month are
    // independent: a month can go out without a year.
    if (query.year) params.append({QStringLiteral("year"), QString::number(*query.year)});
    if (query.month) params.append({QStringLiteral("month"), QString::number(*query.month)});
    // Unlike the audit filters, the status is not trimmed, so a text of blanks counts as given.
    if (!query.status.isEmpty()) params.append({QStringLiteral("status"), query.status});
    params.append({QStringLiteral("page"), QString::number(query.page)});
    params.append({QStringLiteral("limit"), QString::number(query.limit)});
    return get(path(QStringLiteral("vouchers")), std::move(params));
}

// Looks a voucher up by the record it was made from; voucher() takes the voucher's own id. Both
// are qint64, so mixing them up compiles.
QCoro::Task<AcctResult> AcctService::voucherBySource(QString phone, qint64 ledgerId, qint64 recordId) {
    AcctQuery params = scope(phone, ledgerId);
    params.append({QStringLiteral("record_id"), QString::number(recordId)});
    return get(path(QStringLiteral("voucher/by-source")), std::move(params));
}

QCoro::Task<AcctResult> AcctService::voucher(QString phone, qint64 ledgerId, qint64 voucherId) {
    AcctQuery params = scope(phone, ledgerId);
    params.append({QStringLiteral("voucher_id"), QString::number(voucherId)});
    return get(path(QStringLiteral("voucher")), std::move(params));
}

// The rows name only their month, so the caller has to remember the year it asked for;
// acctClosedPeriodsOf takes it as a separate argument to form its "yyyy-MM" keys.
QCoro::Task<AcctResult> AcctService::periods(QString phone, qint64 ledgerId, int year) {
    AcctQuery params = scope(phone, ledgerId);
    params.append({QStringLiteral("year"), QString::number(year)});
    return get(path(QStringLiteral("period")), std::move(params));
}

// The month is a plain int and so is sent in every case, unlike in the books, where it can be left
// out.
QCoro::Task<AcctResult> AcctService::report(QString phone, qint64 ledgerId, QString reportType, int year,
                                             int month) {
    AcctQuery params = scope(phone, ledgerId);
    params.append({QStringLiteral("report_type"), reportType});
    params.append({QStringLiteral("year"), QString::number(year)});
    params.append({QStringLiteral("month"), QString::number(month)});
    return get(path(QStringLiteral("report")), std::move(params));
}

QCoro::Task<AcctResult> AcctService::reportInputs(QString phone, qint64 ledgerId, int year) {
    AcctQuery params = scope(phone, ledgerId);
    params.append({QStringLiteral("year"), QString::number(year)});
    return get(path(QStringLiteral("report/inputs")), std::move(params));
}

// The month comes before the year here and in the books, but after it in report and
// bankReconciliation. An int converts to an optional, so swapped arguments compile and would ask
// for the wrong period.
QCoro::Task<AcctResult> AcctService::taxSummary(QString phone, qint64 ledgerId, std::optional<int> month, int year) {
    AcctQuery params = scope(phone, ledgerId);
    params.append({QStringLiteral("year"), QString::number(year)});
    if (month) params.append({QStringLiteral("month"), QString::number(*month)});
    return get(path(QStringLiteral("tax/summary")), std::move(params));
}

// Shares its path with reportInputs; only the HTTP method tells the write from the read.
QCoro::Task<AcctResult> AcctService::saveReportInputs(Json body) {
    return post(path(QStringLiteral("report/inputs")), std::move(body), kDefaultTimeout);
}

QCoro::Task<AcctResult> AcctService::archiveExport(Json body) {
    return post(path(QStringLiteral("archive/export")), std::move(body), kDefaultTimeout);
}

// For month 3 of 2024 the query ends in year=2024, month=3. Without a month it ends at the year,
// which asks for the whole year.
AcctQuery AcctService::bookQuery(const QString& phone, qint64 ledgerId, std::optional<int> month, int year) {
    AcctQuery params = scope(phone, ledgerId);
    params.append({QStringLiteral("year"), QString::number(year)});
    if (month) params.append({QStringLiteral("month"), QString::number(*month)});
    return params;
}

// The general ledger, detail ledger and trial balance differ only in their path, so a change to
// bookQuery reaches them all, and the journal too.
QCoro::Task<AcctResult> AcctService::generalLedger(QString phone, qint64 ledgerId, std::optional<int> month,
                                                   int year) {
    return get(path(QStringLiteral("book/general")), bookQuery(phone, ledgerId, month, year));
}

QCoro::Task<AcctResult> AcctService::detailLedger(QString phone, qint64 ledgerId, std::optional<int> month,
                                                  int year) {
    return get(path(QStringLiteral("book/detail")), bookQuery(phone, ledgerId, month, year));
}

QCoro::Task<AcctResult> AcctService::trialBalance(QString phone, qint64 ledgerId, std::optional<int> month,
                                                  int year) {
    return get(path(QStringLiteral("book/trial-balance")), bookQuery(phone, ledgerId, month, year));
}

QCoro::Task<AcctResult> AcctService::journal(QString phone, qint64 ledgerId, std::optional<int> month,
                                             QString subjectCode, int year) {
    AcctQuery params = bookQuery(phone, ledgerId, month, year);
    // Sent even when empty, since nothing here checks the code.
    params.append({QStringLiteral("subject_code"), subjectCode});
    return get(path(QStringLiteral("book/journal")), std::move(params));
}

QCoro::Task<AcctResult> AcctService::bankReconciliation(QString phone, qint64 ledgerId, int year, int month) {
    AcctQuery params = scope(phone, ledgerId);
    params.append({QStringLiteral("year"), QString::number(year)});
    params.append({QStringLiteral("month"), QString::number(month)});
    return get(path(QStringLiteral("bank-reconciliation")), std::move(params));
}

// A local failure does not prove that the month is still open: a time-out ends the waiting, not
// necessarily the work at the service. Reading the periods again shows what became of it.
QCoro::Task<AcctResult> AcctService::closePeriod(Json body) {
    return post(path(QStringLiteral("period/close")), std::move(body), kDefaultTimeout);
}

// The body goes out unchanged. Reads get "phone" and "ledger_id" from scope, but no write adds or
// checks them, so a body without them is sent as it is.
QCoro::Task<AcctResult> AcctService::saveCategoryMap(Json body) {
    return post(path(QStringLiteral("category-map/save")), std::move(body), kDefaultTimeout);
}

QCoro::Task<AcctResult> AcctService::saveCategoryBookMap(Json body) {
    return post(path(QStringLiteral("category-book-map/save")), std::move(body), kDefaultTimeout);
}

// With the usual 10 s a slow suggestion would end as a local failure although the service was
// still working on it.
QCoro::Task<AcctResult> AcctService::suggestCategoryMap(Json body) {
    return post(path(QStringLiteral("category-map/ai-suggest")), std::move(body), kSuggestTimeout);
}

QCoro::Task<AcctResult> AcctService::saveVoucher(Json body) {
    return post(path(QStringLiteral("voucher/save")), std::move(body), kDefaultTimeout);
}

QCoro::Task<AcctResult> AcctService::deleteVoucher(Json body) {
    return post(path(QStringLiteral("voucher/delete")), std::move(body), kDefaultTimeout);
}

QCoro::Task<AcctResult> AcctService::submitVoucher(Json body) {
    return post(path(QStringLiteral("voucher/submit")), std::move(body), kDefaultTimeout);
}

QCoro::Task<AcctResult> AcctService::postVoucher(Json body) {
    return post(path(QStringLiteral("voucher/post")), std::move(body), kDefaultTimeout);
}

QCoro::Task<AcctResult> AcctService::reverseVoucher(Json body) {
    return post(path(QStringLiteral("voucher/reverse")), std::move(body), kDefaultTimeout);
}

QCoro::Task<AcctResult> AcctService::bindVoucherAttachment(Json body) {
    return post(path(QStringLiteral("voucher/attachment/bind")), std::move(body), kDefaultTimeout);
}

// Without a precision, to_chars writes the fewest digits that read back as the same double, and
// the fixed format keeps exponents out. So 0.1 gives "0.1", and 200000 gives "200000", which then
// gains ".0".
QString AcctService::decimalQueryText(double value) {
    // In fixed form the largest double has 309 digits and the tiniest ones stay under 330
    // characters, so 400 is enough.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // to_chars writes no terminating zero, so the length has to come from end.
    QString text = error == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QString::number(value);
    // The isfinite test keeps "inf" and "nan" from becoming "inf.0" and "nan.0".
    if (std::isfinite(value) && !text.contains(u'.')) text += QStringLiteral(".0");
    return text;
}

// QString::number would turn 12345678 into "1.23457e+07", losing digits; decimalQueryText sends
// "12345678.0".
QCoro::Task<AcctResult> AcctService::setupAdvice(QString phone, qint64 ledgerId, double registeredCapital,
                                                  double monthlySales) {
    AcctQuery params = scope(phone, ledgerId);
    params.append({QStringLiteral("registered_capital"), decimalQueryText(registeredCapital)});
    params.append({QStringLiteral("monthly_sales"), decimalQueryText(monthlySales)});
    return get(path(QStringLiteral("setup/advice")), std::move(params));
}

// Built without scope, because the answer spans the ledgers of the phone and a ledger_id would
// name just one.
QCoro::Task<AcctResult> AcctService::ledgerStatuses(QString phone) {
    return get(path(QStringLiteral("ledger/status")), {{QStringLiteral("phone"), phone}});
}

QCoro::Task<AcctResult> AcctService::subjectPairings(QString phone, qint64 ledgerId) {
    return get(path(QStringLiteral("subject/pairing")), scope(phone, ledgerId));
}

QCoro::Task<AcctResult> AcctService::opening(QString phone, qint64 ledgerId, int year) {
    AcctQuery params = scope(phone, ledgerId);
    params.append({QStringLiteral("year"), QString::number(year)});
    return get(path(QStringLiteral("opening")), std::move(params));
}

// A refusal comes back as a result with success() false and the service's message, not as an
// exception, so the caller has to look at the result.
QCoro::Task<AcctResult> AcctService::saveProfile(Json body) {
    return post(path(QStringLiteral("profile/save")), std::move(body), kDefaultTimeout);
}

QCoro::Task<AcctResult> AcctService::saveOpening(Json body) {
    return post(path(QStringLiteral("opening/save")), std::move(body), kDefaultTimeout);
}

QCoro::Task<AcctResult> AcctService::saveSubject(Json body) {
    return post(path(QStringLiteral("subject/save")), std::move(body), kDefaultTimeout);
}

QCoro::Task<AcctResult> AcctService::deleteSubject(Json body) {
    return post(path(QStringLiteral("subject/delete")), std::move(body), kDefaultTimeout);
}

// The counterpart of subjectPairings, on the same path with "/save" added.
QCoro::Task<AcctResult> AcctService::saveSubjectPairing(Json body) {
    return post(path(QStringLiteral("subject/pairing/save")), std::move(body), kDefaultTimeout);
}
