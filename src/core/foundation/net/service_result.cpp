#include "core/foundation/net/service_result.h"

#include "base/app_error.h"
#include "core/foundation/net/http_service.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent>
#include <cmath>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// "code" read leniently: a JSON integer, a finite number truncated, or numeric text.
std::optional<qint64> lenientCode(const Json& code) {
    if (code.is_number_float()) {
        const double value = code.get<double>();
        if (std::isfinite(value) && std::abs(value) < 9.0e18) return qint64(value);
        return std::nullopt;
    }
    return json::integer(code);
}

// Bodies above this are parsed and read on a worker thread: a year of records is megabytes.
constexpr qsizetype kLargeReplyBytes = 256 * 1024;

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
    std::optional<Json> parsed = json::parse(bytes);
    if (!parsed || !parsed->is_object()) {
        result.kind = ServiceResult::Kind::unreadable;
        result.error =
            parsed ? QStringLiteral("响应体不是 JSON 对象") : QStringLiteral("响应体不是合法的 JSON");
        return result;
    }
    const Json& code = json::member(*parsed, "code");
    if (options.strictCode) {
        if (!code.is_null() && !code.is_number_integer()) {
            result.kind = ServiceResult::Kind::unreadable;
            result.error = QStringLiteral("响应的 code 不是整数");
            return result;
        }
        if (code.is_number_integer()) {
            result.code = code.get<qint64>();
            result.hasCode = true;
        }
    } else if (const std::optional<qint64> value = lenientCode(code)) {
        result.code = *value;
        result.hasCode = true;
    }
    result.success = json::isTrue(*parsed, "success");
    result.message = json::text(*parsed, "message");
    if (keepDocument) {
        result.data = json::member(*parsed, "data");
        result.body = std::move(*parsed);
    } else if (const auto data = parsed->find("data"); data != parsed->end()) {
        result.data = std::move(*data);
    }
    const bool ok =
        (result.hasCode && result.code == codes::kOk) || (options.successFlagCounts && result.success);
    result.kind = ok ? ServiceResult::Kind::ok : ServiceResult::Kind::refused;
    return result;
}

}  // namespace

ServiceResult readServiceReply(int httpStatus, const QByteArray& bytes, const ServiceReadOptions& options) {
    return readEnvelope(httpStatus, bytes, options, true);
}

QCoro::Task<ServiceResult> callService(ServiceMethod method, QString path, Json body,
                                       ServiceCallOptions options) {
    try {
        HttpReply reply;
        if (method == ServiceMethod::get) {
            reply = co_await HttpService::get(
                path, {.queryParams = options.query, .requiresAuth = options.requiresAuth});
        } else {
            if (body.is_null()) body = Json::object();
            reply = co_await HttpService::post(
                path, std::move(body), {.requiresAuth = options.requiresAuth, .timeout = options.timeout});
        }
        co_return readServiceReply(reply.statusCode, reply.body, options.reading);
    } catch (const TimeoutError& e) {
        co_return failedResult(ServiceResult::Kind::timedOut, options.reading.missingCode, e.message());
    } catch (const std::exception& e) {
        co_return failedResult(ServiceResult::Kind::network, options.reading.missingCode, errorText(e));
    }
}

QCoro::Task<ServiceResult> callServiceReading(ServiceMethod method, QString path, Json body,
                                              ServiceCallOptions options, ReplyDataReader readData,
                                              std::function<bool()> wanted) {
    HttpReply reply;
    try {
        if (method == ServiceMethod::get) {
            reply = co_await HttpService::get(
                path, {.queryParams = options.query, .requiresAuth = options.requiresAuth});
        } else {
            if (body.is_null()) body = Json::object();
            reply = co_await HttpService::post(
                path, std::move(body), {.requiresAuth = options.requiresAuth, .timeout = options.timeout});
        }
    } catch (const TimeoutError& e) {
        co_return failedResult(ServiceResult::Kind::timedOut, options.reading.missingCode, e.message());
    } catch (const std::exception& e) {
        co_return failedResult(ServiceResult::Kind::network, options.reading.missingCode, errorText(e));
    }
    if (wanted && !wanted())
        co_return failedResult(ServiceResult::Kind::network, options.reading.missingCode,
                               QStringLiteral("已被新的读取取代"));
    const bool large = reply.body.size() > kLargeReplyBytes;
    auto read = [status = reply.statusCode, bytes = std::move(reply.body), reading = options.reading,
                 readData = std::move(readData), large] {
        ServiceResult result = readEnvelope(status, bytes, reading, false);
        if (result.isOk()) {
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
    if (large) co_return co_await QtConcurrent::run(std::move(read));
    co_return read();
}
