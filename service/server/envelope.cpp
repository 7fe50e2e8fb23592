#include "service/server/envelope.h"

#include "base/error_code.h"
#include "service/server/spooled_text.h"

#include <stdexcept>

Reply Reply::ok(Json data) {
    Reply reply;
    reply.data = std::move(data);
    return reply;
}

Reply Reply::okStream(StreamBody rows) {
    Reply reply;
    reply.data = Json::array();
    reply.stream = std::move(rows);
    return reply;
}

Reply Reply::okText(QByteArray dataText) {
    Reply reply;
    reply.dataText = std::move(dataText);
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

EnvelopePieces envelopePieces(const Reply& reply) {
    Json body = Json::object();
    body["code"] = reply.code;
    body["success"] = reply.code == codes::kOk;
    body["message"] = json::str(reply.message.isEmpty() ? ErrorCode::getMessage(reply.code) : reply.message);
    body["data"] = nullptr;
    if (reply.extra.is_object()) {
        for (auto it = reply.extra.begin(); it != reply.extra.end(); ++it) {
            // The four envelope members are never overwritten by extras.
            if (body.contains(it.key())) continue;
            body[it.key()] = it.value();
        }
    }
    QByteArray bytes = json::dumpBytes(body);
    if (reply.data.is_null() && reply.dataText.isEmpty()) return {std::move(bytes), {}, {}};
    // The data goes into its place rather than into the envelope's tree first: a list of a book's
    // lines is large. The key "data" with its colon cannot occur inside a string member before it
    // (the quotes there are escaped).
    static constexpr QByteArrayView kNullData = R"("data":null)";
    const qsizetype at = bytes.indexOf(kNullData) + kNullData.size() - 4;
    return {bytes.first(at), reply.dataText.isEmpty() ? json::dumpBytes(reply.data) : reply.dataText,
            bytes.sliced(at + 4)};
}

QByteArray envelopeBytes(const Reply& reply) {
    EnvelopePieces pieces = envelopePieces(reply);
    if (pieces.data.isEmpty() && pieces.after.isEmpty()) return std::move(pieces.before);
    QByteArray whole;
    whole.reserve(pieces.before.size() + pieces.data.size() + pieces.after.size());
    return whole.append(pieces.before).append(pieces.data).append(pieces.after);
}

void readStreamWhole(Reply& reply) {
    if (!reply.stream || reply.stream->text) return;
    auto text = std::make_shared<SpooledText>();
    bool first = true;
    reply.stream->rows([&](QByteArrayView row) {
        if (!first) text->append(",");
        first = false;
        text->append(row);
        return true;
    });
    reply.stream->rows = nullptr;
    reply.stream->text = std::move(text);
}

bool writeStreamedEnvelope(const Reply& reply, const StreamWrite& write) {
    // The envelope with an empty list, split inside its brackets: the key "data" with its colon
    // cannot occur inside a string member (the quotes there are escaped).
    const QByteArray whole = envelopeBytes(reply);
    static constexpr QByteArrayView kEmptyData = R"("data":[])";
    const qsizetype at = whole.indexOf(kEmptyData);
    if (at < 0) throw std::logic_error("streamed reply without a list");
    const qsizetype split = at + kEmptyData.size() - 1;
    // Every reply leaves the router read whole (readStreamWhole): what goes out is its text.
    if (!reply.stream->text) throw std::logic_error("streamed reply not read whole");
    if (!write(QByteArrayView(whole).first(split))) return false;
    return reply.stream->text->writeTo(write) && write(QByteArrayView(whole).sliced(split));
}
