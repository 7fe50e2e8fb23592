#include "core/foundation/net/service_result.h"

#include "base/app_error.h"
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
    const Json& data = json::member(*parsed, "data");
    if (options.dataMustBeObject && !data.is_null() && !data.is_object()) {
        result.kind = ServiceResult::Kind::unreadable;
        result.error = QStringLiteral("响应的 data 不是对象");
        return result;
    }
    const Json& code = json::member(*parsed, "code");
    bool codeIsOk = false;
    if (!code.is_null()) {
        if (const std::optional<ReadCode> read = codeOf(code, options.codeForm)) {
            result.code = read->value;
            result.hasCode = true;
            codeIsOk = read->isOk;
        } else if (options.strictCode) {
            result.kind = ServiceResult::Kind::unreadable;
            result.error = QStringLiteral("响应的 code 不可读");
            return result;
        }
    }
    result.success = json::isTrue(*parsed, "success");
    result.message = json::text(*parsed, "message");
    if (keepDocument) {
        result.data = json::member(*parsed, "data");
        result.body = std::move(*parsed);
    } else if (const auto found = parsed->find("data"); found != parsed->end()) {
        result.data = std::move(*found);
    }
    const bool ok =
        codeIsOk || (options.successFlagCounts && result.success);
    result.kind = ok ? ServiceResult::Kind::ok : ServiceResult::Kind::refused;
    return result;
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

QCoro::Task<ServiceResult> callServiceReading(ServiceMethod method, QString path, Json body,
                                              ServiceCallOptions options, ReplyDataReader readData,
                                              std::function<bool()> wanted) {
    Sent sent = co_await serviceResultSendRequest(method, std::move(path), std::move(body), options);
    if (sent.failure) co_return std::move(*sent.failure);
    HttpReply& reply = sent.reply;
    if (wanted && !wanted())
        co_return failedResult(ServiceResult::Kind::network, options.reading.missingCode,
                               QStringLiteral("已被新的读取取代"));
    const bool large = reply.body.size() > kLargeReplyBytes;
    const QByteArray transferEncoding = reply.header("Transfer-Encoding");
    auto read = [status = reply.statusCode, bytes = std::move(reply.body), reading = options.reading,
                 readData = std::move(readData), large] {
        ServiceResult result = readEnvelope(status, bytes, reading, false);
        if (result.isOk() || (reading.readDataOfRefusals && result.isRefused())) {
            try {
                readData(result.data);
            } catch (const FormatError& e) {
                result.kind = ServiceResult::Kind::unreadable;
                result.error = e.message();
            }
        }
        result.data = nullptr;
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
