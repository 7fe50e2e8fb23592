/*
 * Builds the replies that handlers return and writes them out as the JSON envelope. The ok,
 * sendFile and fail factories set only the members they are given and leave the rest at their
 * defaults. refuse() throws its Reply inside a Refusal, which unwinds to Routes::dispatch, where
 * the carried reply becomes the answer.
 */
#include "service/core/envelope.h"

#include "base/error_code.h"

Reply Reply::ok(Json data) {
    Reply reply;
    reply.data = std::move(data);
    return reply;
}

Reply Reply::sendFile(QString path, QByteArray contentType) {
    Reply reply;
    reply.file = FileBody{std::move(path), std::move(contentType)};
    return reply;
}

Reply Reply::fail(int code, int httpStatus) {
    Reply reply;
    reply.code = code;
    reply.httpStatus = httpStatus;
    return reply;
}

Reply Reply::fail(int code, int httpStatus, QString message) {
    Reply reply = fail(code, httpStatus);
    reply.message = std::move(message);
    return reply;
}

void refuse(int code, int httpStatus) {
    throw Refusal{Reply::fail(code, httpStatus)};
}

void refuse(Reply reply) {
    throw Refusal{std::move(reply)};
}

QByteArray envelopeBytes(const Reply& reply) {
    Json body = Json::object();
    body["code"] = reply.code;
    body["success"] = reply.code == codes::kOk;
    // Without a message of its own, a reply takes the text that belongs to its code.
    body["message"] = json::str(reply.message.isEmpty() ? ErrorCode::getMessage(reply.code) : reply.message);
    body["data"] = reply.data;
    // Extras become siblings of "data" at the top level; a value that is not an object is skipped.
    if (reply.extra.is_object()) {
        for (auto it = reply.extra.begin(); it != reply.extra.end(); ++it) {
            // The four envelope members are never overwritten by extras.
            if (body.contains(it.key())) continue;
            body[it.key()] = it.value();
        }
    }
    return json::dumpBytes(body);
}
