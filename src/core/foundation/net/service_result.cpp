#include "core/foundation/net/service_result.h"

#include "base/app_error.h"
#include "base/json_scan.h"
#include "core/foundation/net/http_service.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent>
#include <cmath>
#include <limits>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr double kCodeLimit = 9.0e18;

// "code" read by its form: the code, and whether it is exactly 1000; nullopt when it is not of the form.
struct ReadCode {
    qint64 value = 0;
    bool isOk = false;
};

std::optional<ReadCode> codeOf(const Json& code, CodeForm form) {
    switch (form) {
        case CodeForm::integerOnly:
            if (!code.is_number_integer()) return std::nullopt;
            break;
        case CodeForm::anyNumber:
            if (code.is_number_unsigned() &&
                code.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
                return std::nullopt;
            if (code.is_number_float()) {
                const double value = code.get<double>();
                if (!std::isfinite(value) || std::abs(value) >= kCodeLimit) return std::nullopt;
                return ReadCode{qint64(value), value == double(codes::kOk)};
            }
            if (!code.is_number_integer()) return std::nullopt;
            break;
        case CodeForm::numberOrText:
            if (code.is_number_float()) {
                const double value = code.get<double>();
                if (!std::isfinite(value) || std::abs(value) >= kCodeLimit) return std::nullopt;
                return ReadCode{qint64(value), qint64(value) == codes::kOk};
            }
            if (const std::optional<qint64> value = json::integer(code))
                return ReadCode{*value, *value == codes::kOk};
            return std::nullopt;
    }
    const qint64 value = code.get<qint64>();
    return ReadCode{value, value == codes::kOk};
}

// The service's answer when its temporary folder had no room to read a reply whole.
constexpr int kInsufficientStorage = 507;

// Bodies above this are parsed and read on a worker thread: a year of records is megabytes.
constexpr qsizetype kLargeReplyBytes = 256 * 1024;

const QString kNotJson = QStringLiteral("响应体不是合法的 JSON");

// A chunked reply whose body is no JSON was cut off: the service sends every reply as one JSON
// envelope, and a connection lost before the last chunk may reach the client as a reply that ended
// (Qt does not always tell it from the end of the chunks).
void noteCutChunks(ServiceResult& result, const QByteArray& transferEncoding) {
    if (result.kind != ServiceResult::Kind::unreadable || result.error != kNotJson) return;
    if (!transferEncoding.toLower().contains("chunked")) return;
    result.kind = ServiceResult::Kind::cutOff;
    result.error = QStringLiteral("响应没有收完整：分块传输没有结束");
}

ServiceResult failedResult(ServiceResult::Kind kind, qint64 missingCode, const QString& error) {
    ServiceResult result;
    result.kind = kind;
    result.code = missingCode;
    result.error = error;
    return result;
}

// The envelope of a reply read from its parsed object, into `result` (its status and missing code
// set); `keepDocument` false leaves "data" moved out of the object and the object dropped.
void readEnvelopeObject(ServiceResult& result, Json parsed, const ServiceReadOptions& options,
                        bool keepDocument) {
    const Json& data = json::member(parsed, "data");
    if (options.dataMustBeObject && !data.is_null() && !data.is_object()) {
        result.kind = ServiceResult::Kind::unreadable;
        result.error = QStringLiteral("响应的 data 不是对象");
        return;
    }
    const Json& code = json::member(parsed, "code");
    bool codeIsOk = false;
    if (!code.is_null()) {
        if (const std::optional<ReadCode> read = codeOf(code, options.codeForm)) {
            result.code = read->value;
            result.hasCode = true;
            codeIsOk = read->isOk;
        } else if (options.strictCode) {
            result.kind = ServiceResult::Kind::unreadable;
            result.error = QStringLiteral("响应的 code 不可读");
            return;
        }
    }
    result.success = json::isTrue(parsed, "success");
    result.message = json::text(parsed, "message");
    if (keepDocument) {
        result.data = json::member(parsed, "data");
        result.body = std::move(parsed);
    } else if (const auto found = parsed.find("data"); found != parsed.end()) {
        result.data = std::move(*found);
    }
    const bool ok = codeIsOk || (options.successFlagCounts && result.success);
    result.kind = ok ? ServiceResult::Kind::ok : ServiceResult::Kind::refused;
}

// The envelope of a reply; `keepDocument` false leaves "data" moved out of the document and the
// document itself dropped, so a large reply is held once.
ServiceResult readEnvelope(int httpStatus, const QByteArray& bytes, const ServiceReadOptions& options,
                           bool keepDocument) {
    ServiceResult result;
    result.httpStatus = httpStatus;
    result.code = options.missingCode;
    // No room in the service's temporary folder: told as such whatever the reading, with the
    // service's own words when it sent them.
    if (httpStatus == kInsufficientStorage) {
        result.kind = ServiceResult::Kind::storageFull;
        result.error = QStringLiteral("服务端状态码 507");
        if (const std::optional<Json> parsed = json::parse(bytes); parsed && parsed->is_object()) {
            result.message = json::text(*parsed, "message");
            if (const std::optional<ReadCode> read =
                    codeOf(json::member(*parsed, "code"), options.codeForm)) {
                result.code = read->value;
                result.hasCode = true;
            }
        }
        return result;
    }
    if (options.serverErrorIsUnavailable && httpStatus >= 500) {
        result.kind = ServiceResult::Kind::unavailable;
        result.error = QStringLiteral("服务端状态码 ") + QString::number(httpStatus);
        // Nothing of it counts but the service's own words for what went wrong, where it sent them.
        if (const std::optional<Json> parsed = json::parse(bytes); parsed && parsed->is_object())
            result.message = json::text(*parsed, "message");
        return result;
    }
    std::optional<Json> parsed = json::parse(bytes);
    if (!parsed || !parsed->is_object()) {
        result.kind = ServiceResult::Kind::unreadable;
        result.error = parsed ? QStringLiteral("响应体不是 JSON 对象") : kNotJson;
        return result;
    }
    readEnvelopeObject(result, std::move(*parsed), options, keepDocument);
    return result;
}

// The members of a reply read straight from its text, "data" left as its text: a long list is
// read into its rows without a document of it first.
struct ScannedEnvelope {
    // Every member but "data", which stands in it as null or an empty array, in the reply's order.
    Json object = Json::object();
    // The text of an array "data"; empty when "data" is null or absent.
    QByteArrayView dataText;
};

// The reply's envelope taken apart in place, or nothing where it is anything but an object whose
// "data", if any, is null or an array, with no member named twice, that json::parse reads (the
// reply is then parsed whole, which decides). The members but "data" are parsed from their text.
std::optional<ScannedEnvelope> scanEnvelope(const QByteArray& bytes) {
    JsonScan scan(bytes);
    ScannedEnvelope envelope;
    if (!scan.take('{')) return std::nullopt;
    if (!scan.take('}')) {
        do {
            QByteArrayView key;
            bool escaped = false;
            if (!scan.string(key, escaped) || escaped || !scan.take(':')) return std::nullopt;
            const std::string name(key.data(), size_t(key.size()));
            if (envelope.object.contains(name)) return std::nullopt;
            scan.skipSpace();
            const char* const start = scan.position();
            if (!scan.skipValue()) return std::nullopt;
            const QByteArrayView text(start, scan.position() - start);
            if (name == "data") {
                if (text.startsWith('[')) {
                    envelope.dataText = text;
                    envelope.object[name] = Json::array();
                } else if (text == QByteArrayView("null")) {
                    envelope.object[name] = nullptr;
                } else {
                    return std::nullopt;
                }
                continue;
            }
            std::optional<Json> value = json::parse(text.toByteArray());
            if (!value) return std::nullopt;
            envelope.object[name] = std::move(*value);
        } while (scan.take(','));
        if (!scan.take('}')) return std::nullopt;
    }
    scan.skipSpace();
    if (!scan.atEnd()) return std::nullopt;
    return envelope;
}

}  // namespace

ServiceResult readServiceReply(int httpStatus, const QByteArray& bytes, const ServiceReadOptions& options) {
    return readEnvelope(httpStatus, bytes, options, true);
}

namespace {

// The reply to the request, or a time-out or transport failure as the result it is.
struct Sent {
    HttpReply reply;
    std::optional<ServiceResult> failure;
};

QCoro::Task<Sent> serviceResultSendRequest(ServiceMethod method, QString path, Json body,
                                           ServiceCallOptions options) {
    Sent sent;
    try {
        if (method == ServiceMethod::get) {
            sent.reply = co_await HttpService::get(
                path, {.queryParams = options.query, .requiresAuth = options.requiresAuth});
        } else {
            if (body.is_null()) body = Json::object();
            sent.reply = co_await HttpService::post(
                path, std::move(body), {.requiresAuth = options.requiresAuth, .timeout = options.timeout});
        }
    } catch (const TimeoutError& e) {
        sent.failure = failedResult(ServiceResult::Kind::timedOut, options.reading.missingCode, e.message());
    } catch (const ReplyCutOffError& e) {
        sent.failure = failedResult(ServiceResult::Kind::cutOff, options.reading.missingCode, e.message());
    } catch (const std::exception& e) {
        sent.failure = failedResult(ServiceResult::Kind::network, options.reading.missingCode, errorText(e));
    }
    co_return sent;
}

}  // namespace

QCoro::Task<ServiceResult> callService(ServiceMethod method, QString path, Json body,
                                       ServiceCallOptions options) {
    Sent sent = co_await serviceResultSendRequest(method, std::move(path), std::move(body), options);
    if (sent.failure) co_return std::move(*sent.failure);
    ServiceResult result = readServiceReply(sent.reply.statusCode, sent.reply.body, options.reading);
    noteCutChunks(result, sent.reply.header("Transfer-Encoding"));
    co_return result;
}

ServiceResult ServiceReplyBytes::read(const ServiceReadOptions& reading) const {
    if (!failure) {
        ServiceResult result = readServiceReply(httpStatus, body, reading);
        noteCutChunks(result, transferEncoding);
        return result;
    }
    ServiceResult result = *failure;
    result.code = reading.missingCode;
    return result;
}

QCoro::Task<ServiceReplyBytes> callServiceForBytes(ServiceMethod method, QString path, Json body,
                                                   ServiceCallOptions options) {
    Sent sent = co_await serviceResultSendRequest(method, std::move(path), std::move(body), options);
    co_return ServiceReplyBytes{std::move(sent.failure), sent.reply.statusCode, std::move(sent.reply.body),
                                sent.reply.header("Transfer-Encoding")};
}

ServiceResult readServiceReplyData(int status, const QByteArray& bytes, const ServiceReadOptions& options,
                                   const ReplyDataReading& reading) {
    const auto readFromDocument = [&](ServiceResult& result, const Json& data) {
        try {
            reading.fromDocument(data);
        } catch (const FormatError& e) {
            result.kind = ServiceResult::Kind::unreadable;
            result.error = e.message();
        }
    };
    const auto wanted = [&](const ServiceResult& result) {
        return result.isOk() || (options.readDataOfRefusals && result.isRefused());
    };
    // The answers that are told by their status alone, whatever "data" holds, go the usual way.
    const bool byStatus =
        status == kInsufficientStorage || (options.serverErrorIsUnavailable && status >= 500);
    if (reading.fromText && !byStatus) {
        if (std::optional<ScannedEnvelope> scanned = scanEnvelope(bytes)) {
            ServiceResult result;
            result.httpStatus = status;
            result.code = options.missingCode;
            readEnvelopeObject(result, std::move(scanned->object), options, false);
            if (!wanted(result)) {
                result.data = nullptr;
                return result;
            }
            if (scanned->dataText.isEmpty()) {
                readFromDocument(result, result.data);
                result.data = nullptr;
                return result;
            }
            if (reading.fromText(scanned->dataText)) {
                result.data = nullptr;
                return result;
            }
        }
    }
    ServiceResult result = readEnvelope(status, bytes, options, false);
    if (wanted(result)) readFromDocument(result, result.data);
    result.data = nullptr;
    return result;
}

QCoro::Task<ServiceResult> callServiceReading(ServiceMethod method, QString path, Json body,
                                              ServiceCallOptions options, ReplyDataReader readData,
                                              std::function<bool()> wanted) {
    return callServiceReading(method, std::move(path), std::move(body), std::move(options),
                              ReplyDataReading{std::move(readData), {}}, std::move(wanted));
}

QCoro::Task<ServiceResult> callServiceReading(ServiceMethod method, QString path, Json body,
                                              ServiceCallOptions options, ReplyDataReading reading,
                                              std::function<bool()> wanted) {
    Sent sent = co_await serviceResultSendRequest(method, std::move(path), std::move(body), options);
    if (sent.failure) co_return std::move(*sent.failure);
    HttpReply& reply = sent.reply;
    if (wanted && !wanted())
        co_return failedResult(ServiceResult::Kind::network, options.reading.missingCode,
                               QStringLiteral("已被新的读取取代"));
    const bool large = reply.body.size() > kLargeReplyBytes;
    const QByteArray transferEncoding = reply.header("Transfer-Encoding");
    auto read = [status = reply.statusCode, bytes = std::move(reply.body), options = options.reading,
                 reading = std::move(reading), large] {
        ServiceResult result = readServiceReplyData(status, bytes, options, reading);
#ifdef __GLIBC__
        // The parsed document of a large reply was made of many small blocks on this thread's
        // heap; without a trim they stay counted against the process after it is gone.
        if (large) malloc_trim(0);
#endif
        return result;
    };
    ServiceResult result = large ? co_await QtConcurrent::run(std::move(read)) : read();
    noteCutChunks(result, transferEncoding);
    co_return result;
}
