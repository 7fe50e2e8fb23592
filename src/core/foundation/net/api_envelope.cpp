/*
 * Reads a reply body into an envelope without failing on malformed input, every overload ending in
 * the Json one.
 */
#include "core/foundation/net/api_envelope.h"

#include "core/foundation/net/http_service.h"

#include <cmath>

ApiEnvelope ApiEnvelope::read(const Json& body, qint64 missingCode) {
    ApiEnvelope envelope;
    // Set before the object check, so a body that is no object still carries the caller's code.
    envelope.code = missingCode;
    if (!body.is_object()) return envelope;
    envelope.isObject = true;
    const Json& code = json::member(body, "code");
    if (code.is_number_float()) {
        const double value = code.get<double>();
        // The bound stays below the qint64 limit of about 9.22e18, past which the conversion is
        // undefined; 1000.9 becomes 1000.
        if (std::isfinite(value) && std::abs(value) < 9.0e18) envelope.code = qint64(value);
    } else if (const auto value = json::integer(code)) {
        envelope.code = *value;
    }
    envelope.success = json::isTrue(body, "success");
    envelope.message = json::text(body, "message");
    envelope.data = json::member(body, "data");
    return envelope;
}

ApiEnvelope ApiEnvelope::read(const QByteArray& body, qint64 missingCode) {
    return read(json::parse(body).value_or(Json()), missingCode);
}

ApiEnvelope ApiEnvelope::read(const HttpReply& reply, qint64 missingCode) {
    return read(reply.body, missingCode);
}
