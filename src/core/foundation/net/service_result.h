#pragma once

#include "base/json_util.h"
#include "base/result_codes.h"
#include "core/foundation/net/service_status.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

// What one request to the service came to, read in one place: the reply envelope
// {"code", "success", "message", "data"} taken apart, or the failure that kept it from coming.
// Callers see values and a kind, never a raw body or a transport exception. Screens see only the
// ServiceStatus part; the data stays in core.
struct ServiceResult : ServiceStatus {
    Json data;  // "data" as given; null when absent
    Json body;  // the whole reply object (null unless ok or refused)

    // The outcome without the reply's data.
    const ServiceStatus& status() const { return *this; }
};

// Which "code" values are codes.
enum class CodeForm {
    // A JSON number, truncated, or numeric text. A fraction is truncated before it is compared with 1000.
    numberOrText,
    // A JSON number within the integers, truncated; only exactly 1000 is success (1000.5 is code 1000,
    // not a success).
    anyNumber,
    // A JSON integer.
    integerOnly,
};

// How a reply is read; each behaviour states its own rules.
struct ServiceReadOptions {
    // The code a reply without "code" counts as (and a reply that never came, or was not read).
    qint64 missingCode = codes::kUnknown;
    CodeForm codeForm = CodeForm::numberOrText;
    // A "code" that is present, not null and not of the form makes the reply unreadable; otherwise
    // it counts as missing.
    bool strictCode = false;
    // Success is code 1000 or "success" true; otherwise code 1000 only.
    bool successFlagCounts = true;
    // HTTP 500 and above is Kind::unavailable, whatever the body says: its code and data are not
    // read, only the "message" of an envelope (the service's own words for what went wrong).
    bool serverErrorIsUnavailable = false;
    // A "data" that is present and not null must be a JSON object, else the reply is unreadable.
    bool dataMustBeObject = false;
    // callServiceReading: "data" of a refusal is read too (a reading whose success codes are its
    // own, such as a list that also takes codes 0 and 200).
    bool readDataOfRefusals = false;
};

struct ServiceCallOptions {
    ServiceReadOptions reading;
    // GET: replaces any query written into the path.
    std::optional<QList<QPair<QString, QString>>> query;
    // When not given, the path decides (HttpService::pathRequiresAuth).
    std::optional<bool> requiresAuth;
    // POST: the limit of the whole exchange (GET always has 10 s).
    std::chrono::milliseconds timeout{10000};
};

enum class ServiceMethod { get, post };

// Reads a reply that came.
ServiceResult readServiceReply(int httpStatus, const QByteArray& body,
                               const ServiceReadOptions& options = {});

// Sends a request through HttpService (token, refresh, write guard and logging included) and reads
// its reply. Never throws: a time-out or a transport failure is a result of its own.
QCoro::Task<ServiceResult> callService(ServiceMethod method, QString path, Json body = nullptr,
                                       ServiceCallOptions options = {});

// A reply kept as it came, for one request whose reply several callers read, each with its own
// reading.
struct ServiceReplyBytes {
    // No reply came (time-out or network); its code is each reading's missingCode.
    std::optional<ServiceResult> failure;
    int httpStatus = 0;
    QByteArray body;
    // The reply's "Transfer-Encoding" (a chunked body that is no JSON was cut off).
    QByteArray transferEncoding;

    // The result callService would have given with `reading`.
    ServiceResult read(const ServiceReadOptions& reading) const;
};

// callService that keeps the reply unread (options.reading is not used). Never throws.
QCoro::Task<ServiceReplyBytes> callServiceForBytes(ServiceMethod method, QString path, Json body = nullptr,
                                                   ServiceCallOptions options = {});

// Reads "data" of an ok reply into what it owns; may run on a worker thread.
using ReplyDataReader = std::function<void(const Json& data)>;

// Reads an array "data" of an ok reply straight from its text (from its "[" to its "]"), without a
// document of it, into what it owns; may run on a worker thread. Answers false, having kept
// nothing, where it cannot be sure to read what the ReplyDataReader beside it reads from the
// parsed "data" (anything unusual, anything that reader refuses): the reply is then parsed whole
// and read by that reader.
using ReplyDataScanner = std::function<bool(QByteArrayView text)>;

// A reply's "data" read from the parsed document, and, where `fromText` is given, from the reply's
// text first: a list of tens of megabytes is read into its rows without a document of it. Both read
// the same values: the document's reader decides whatever `fromText` leaves to it.
struct ReplyDataReading {
    ReplyDataReader fromDocument;
    ReplyDataScanner fromText;
};

// Reads a reply that came into `reading`'s owner as callServiceReading does, on this thread: "data"
// straight from the reply's text where `reading.fromText` takes it, else from the parsed reply.
// The result's data and body are null.
ServiceResult readServiceReplyData(int httpStatus, const QByteArray& body, const ServiceReadOptions& options,
                                   const ReplyDataReading& reading);

// callService for a reply whose "data" becomes typed values, without keeping the document: the
// body is parsed and `readData` is handed "data" of an ok reply (never of a failure, nor of a
// refusal unless the reading's readDataOfRefusals says so),
// on a worker thread when the body is large, so `readData` touches nothing but its argument and
// what it owns. A FormatError it throws makes the result unreadable with its message. The result's
// data and body are always null. `wanted`, asked on this thread when the reply has come, drops a
// reply that a newer request has overtaken before it is read (the result is then a network
// failure nobody looks at).
QCoro::Task<ServiceResult> callServiceReading(ServiceMethod method, QString path, Json body,
                                              ServiceCallOptions options, ReplyDataReader readData,
                                              std::function<bool()> wanted = {});
// The same, reading an array "data" straight from the reply's text where `reading.fromText` can.
QCoro::Task<ServiceResult> callServiceReading(ServiceMethod method, QString path, Json body,
                                              ServiceCallOptions options, ReplyDataReading reading,
                                              std::function<bool()> wanted = {});
