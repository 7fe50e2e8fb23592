#include "service/message/customer_service.h"

#include "base/clock.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "service/core/database.h"
#include "service/core/picture_decoding.h"
#include "service/core/routes.h"
#include "service/core/service_clock.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"
#include "service/message/cs_auto_reply.h"
#include "service/message/media_files.h"
#include "service/message/operator_console.h"
#include "service/message/user_sockets.h"
#include "service/user/user_api.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace {

const QString& kCustomerServiceLogger = log_names::kService;

const QString kUser = QStringLiteral("user");
const QString kService = QStringLiteral("service");
const QString kText = QStringLiteral("text");
const QString kMixed = QStringLiteral("mixed");
const QString kOriginUser = QStringLiteral("user");
const QString kOriginOperator = QStringLiteral("operator");
const QString kOriginAuto = QStringLiteral("auto");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

constexpr int kMaxTextCharacters = 2000;
constexpr qint64 kMaxPictureBytes = 20LL * 1024 * 1024;
constexpr qint64 kMaxVoiceBytes = 10LL * 1024 * 1024;
constexpr qint64 kMaxJsonBytes = 64 * 1024;

// One row of cs_messages as the history reads it.
struct CsRow {
    qint64 id = 0;
    QString role;
    QString type;
    QString content;
    std::optional<qint64> mediaId;
    qint64 duration = 0;
    QString createdAt;
};

struct NewCsMessage {
    qint64 userId = 0;
    QString role;
    QString type;
    QString content;
    std::optional<qint64> mediaId;
    qint64 duration = 0;
    QString origin;
    QString createdAt;
};

qint64 insertMessage(Database& db, const NewCsMessage& m) {
    const bool fromUser = m.role == kUser;
    return db
        .run(QStringLiteral(
                 "INSERT INTO cs_messages (user_id, role, type, content, media_id, duration, origin, "
                 "read_by_user, read_by_operator, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             // A null text would bind as NULL.
             {m.userId, m.role, m.type, m.content.isNull() ? QStringLiteral("") : m.content,
              m.mediaId ? QVariant(*m.mediaId) : QVariant(QMetaType(QMetaType::LongLong)), m.duration,
              m.origin, fromUser ? 1 : 0, fromUser ? 0 : 1, m.createdAt})
        .lastInsertId()
        .toLongLong();
}

CsRow readRow(const QSqlQuery& q) {
    CsRow row;
    row.id = q.value("id").toLongLong();
    row.role = q.value("role").toString();
    row.type = q.value("type").toString();
    row.content = q.value("content").toString();
    if (!q.value("media_id").isNull()) row.mediaId = q.value("media_id").toLongLong();
    row.duration = q.value("duration").toLongLong();
    row.createdAt = q.value("created_at").toString();
    return row;
}

const QString kRowColumns = QStringLiteral("id, role, type, content, media_id, duration, created_at");

std::optional<CsRow> rowById(Database& db, qint64 id) {
    QSqlQuery q = db.run(
        QStringLiteral("SELECT ") + kRowColumns + QStringLiteral(" FROM cs_messages WHERE id = ?"), {id});
    if (!q.next()) return std::nullopt;
    return readRow(q);
}

// The history keys: {id, role, type, content, url ("" for text), duration, created_at}.
Json messageJson(const Request& request, const CsRow& row) {
    Json message = Json::object();
    message["id"] = row.id;
    message["role"] = json::str(row.role);
    message["type"] = json::str(row.type);
    message["content"] = json::str(row.content);
    message["url"] = json::str(row.mediaId ? media_files::address(request, *row.mediaId) : QString());
    message["duration"] = row.duration;
    message["created_at"] = json::str(row.createdAt);
    return message;
}

// The whole conversation of the user, oldest first.
Json history(Database& db, const Request& request, qint64 userId) {
    QSqlQuery q = db.run(QStringLiteral("SELECT ") + kRowColumns +
                             QStringLiteral(" FROM cs_messages WHERE user_id = ? ORDER BY created_at, id"),
                         {userId});
    Json rows = Json::array();
    while (q.next()) rows.push_back(messageJson(request, readRow(q)));
    return rows;
}

int customerServiceCodePoints(const QString& text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        ++count;
    }
    return count;
}

// A text message's content: trimmed, 1 to 2,000 characters; 2003 with HTTP 400 otherwise.
QString textContent(const QString& raw) {
    const QString content = raw.trimmed();
    const int length = customerServiceCodePoints(content);
    if (length < 1 || length > kMaxTextCharacters) validate::malformed();
    return content;
}

// The media file kind a message type carries; "" for text.
QString mediaKindOf(const QString& type) {
    if (type == kMixed) return media_files::kImage;
    if (type == media_files::kImage || type == media_files::kVoice || type == media_files::kVideo)
        return type;
    return {};
}

// The latest service message of the user, or none.
std::optional<QDateTime> latestServiceMessageAt(Database& db, qint64 userId) {
    const QVariant latest = db.value(
        QStringLiteral("SELECT MAX(created_at) FROM cs_messages WHERE user_id = ? AND role = 'service'"),
        {userId});
    if (!latest.isValid() || latest.isNull()) return std::nullopt;
    QDateTime at = QDateTime::fromString(latest.toString(), kTimeFormat);
    if (!at.isValid()) return std::nullopt;
    return at;
}

// Now, to the second, as the stored texts have it.
QDateTime nowToSecond() {
    return QDateTime::fromString(timeText(Clock::instance().now()), kTimeFormat);
}

class CustomerService {
public:
    CustomerService(ServiceContext& ctx, CustomerServiceDeps deps) : ctx_(ctx), deps_(std::move(deps)) {}

    // Tells the user's sockets of a new service message: the message itself to the chat sockets,
    // its type alone to the message sockets. How many sockets took it.
    int pushServiceMessage(const Request& request, qint64 userId, const CsRow& row) const {
        Json chatFrame = Json::object();
        chatFrame["type"] = "customer_service_message";
        chatFrame["message"] = messageJson(request, row);
        Json notice = Json::object();
        notice["type"] = "customer_service_message";
        return deps_.chatSockets->push(userId, chatFrame) + deps_.messageSockets->push(userId, notice);
    }

    // Stores a user message and, when the rule asks for it, the acknowledgement after it, in one
    // transaction; the acknowledgement is pushed once stored. The user's own message is never
    // pushed back.
    Reply storeUserMessage(const Request& request, NewCsMessage message,
                           const std::function<qint64(Database&)>& keepMedia = {}) const {
        const QDateTime at = nowToSecond();
        message.createdAt = at.toString(kTimeFormat);
        message.role = kUser;
        message.origin = kOriginUser;
        qint64 id = 0;
        std::optional<qint64> ackId;
        {
            Database::Transaction transaction(ctx_.db);
            if (keepMedia) message.mediaId = keepMedia(ctx_.db);
            id = insertMessage(ctx_.db, message);
            if (const std::optional<CsAutoReply> ack =
                    cs_auto_reply(at, latestServiceMessageAt(ctx_.db, message.userId))) {
                ackId = insertMessage(ctx_.db, {.userId = message.userId,
                                                .role = kService,
                                                .type = kText,
                                                .content = ack->content,
                                                .origin = kOriginAuto,
                                                .createdAt = ack->createdAt.toString(kTimeFormat)});
            }
            transaction.commit();
        }
        if (ackId)
            if (const std::optional<CsRow> ack = rowById(ctx_.db, *ackId))
                pushServiceMessage(request, message.userId, *ack);
        Json data = Json::object();
        data["id"] = id;
        data["created_at"] = json::str(message.createdAt);
        data["url"] =
            json::str(message.mediaId ? media_files::address(request, *message.mediaId) : QString());
        return Reply::ok(std::move(data));
    }

    Reply sendText(Request& request) const {
        validate::phoneField(request);
        const QString type = validate::string(request, "type");
        const QString content = validate::string(request, "content");
        if (type != kText) refuse(codes::kSupportTypeUnsupported);
        return storeUserMessage(
            request, {.userId = request.caller().userId, .type = kText, .content = textContent(content)});
    }

    Reply sendMedia(Request& request) const {
        const std::optional<QString> phone = request.field(QStringLiteral("phone"));
        const std::optional<QString> type = request.field(QStringLiteral("type"));
        if (!phone || !type) validate::malformed();
        // A form's fields do not pass the router's owner check of a JSON body.
        request.requireOwner(*phone);
        if (*type != media_files::kImage && *type != media_files::kVoice && *type != media_files::kVideo)
            refuse(codes::kSupportTypeUnsupported);
        qint64 duration = 0;
        if (const std::optional<QString> text = request.field(QStringLiteral("duration"))) {
            bool ok = !text->isEmpty();
            for (const QChar c : *text) ok = ok && c >= u'0' && c <= u'9';
            if (ok) duration = text->toLongLong(&ok);
            if (!ok) validate::malformed();
        }
        const FormFile* file = request.file(QStringLiteral("file"));
        if (!file) validate::malformed();
        if (file->tooLarge) refuse(codes::kSupportFileTooLarge);
        const std::optional<media_files::Judged> judged = media_files::judge(file->path);
        if (!judged || judged->kind != *type) refuse(codes::kSupportTypeUnsupported);
        const qint64 limit = *type == media_files::kImage   ? kMaxPictureBytes
                             : *type == media_files::kVoice ? kMaxVoiceBytes
                                                            : ctx_.maxUploadBytes;
        if (file->size > limit) refuse(codes::kSupportFileTooLarge);
        // A picture that does not decode whole would show broken in the conversation.
        if (judged->kind == media_files::kImage)
            picture_decoding::requireWhole(file->path, codes::kSupportTypeUnsupported,
                                           codes::kSupportFileTooLarge);

        const qint64 userId = request.caller().userId;
        const QString storedName = media_files::newStoredName();
        const QString target = QDir(deps_.mediaFolder).filePath(storedName);
        const QString source = file->path;
        const qint64 size = file->size;
        auto keepMedia = [&](Database& db) -> qint64 {
            const qint64 mediaId =
                db.run(QStringLiteral(
                           "INSERT INTO media_files (user_id, kind, stored_name, content_type, size, "
                           "created_at) VALUES (?, ?, ?, ?, ?, ?)"),
                       {userId, judged->kind, storedName, QString::fromLatin1(judged->contentType), size,
                        nowText()})
                    .lastInsertId()
                    .toLongLong();
            // Kept under its stored name; the router removes the incoming file unless it moved.
            if (deps_.mediaFolder.isEmpty() || !QFile::rename(source, target)) {
                Logger::logError(QStringLiteral("客服媒体文件保存失败"), {.logger = kCustomerServiceLogger});
                refuse(codes::kSupportSendFailed);
            }
            return mediaId;
        };
        try {
            return storeUserMessage(request, {.userId = userId, .type = *type, .duration = duration},
                                    keepMedia);
        } catch (...) {
            // The transaction did not commit: the kept file has no row.
            QFile::remove(target);
            throw;
        }
    }

    Reply operatorReply(Request& request) const {
        operator_console::requireOperator(request, deps_.operatorToken);
        const QString phone = validate::phoneField(request);
        const QString type = validate::string(request, "type");
        const QString content = validate::optionalString(request, "content").value_or(QString());
        const std::optional<qint64> mediaId = validate::optionalInteger(request, "media_id");
        const qint64 duration = validate::optionalInteger(request, "duration").value_or(0);
        if (duration < 0) validate::malformed();
        if (type != kText && mediaKindOf(type).isEmpty()) refuse(codes::kSupportTypeUnsupported);
        const std::optional<UserRow> user = users::findByPhone(ctx_.db, phone);
        if (!user) refuse(codes::kUserNotFound);

        NewCsMessage message{.userId = user->id,
                             .role = kService,
                             .type = type,
                             .content = type == kText ? textContent(content) : content.trimmed(),
                             .duration = type == kText ? 0 : duration,
                             .origin = kOriginOperator,
                             .createdAt = nowText()};
        if (type != kText) {
            // Only a file stored for this very user, of the kind the type shows.
            if (!mediaId) refuse(codes::kSupportTypeUnsupported);
            const QVariant kind =
                ctx_.db.value(QStringLiteral("SELECT kind FROM media_files WHERE id = ? AND user_id = ?"),
                              {*mediaId, user->id});
            if (!kind.isValid() || kind.toString() != mediaKindOf(type))
                refuse(codes::kSupportTypeUnsupported);
            message.mediaId = mediaId;
        }
        const qint64 id = insertMessage(ctx_.db, message);
        const std::optional<CsRow> row = rowById(ctx_.db, id);
        Json data = Json::object();
        data["id"] = id;
        data["delivered"] = row ? pushServiceMessage(request, user->id, *row) : 0;
        return Reply::ok(std::move(data));
    }

    // Every conversation, the latest first: the user's phone, the time of its latest message and how
    // many of the user's messages came after the latest operator reply.
    Reply operatorConversations(Request& request) const {
        operator_console::requireOperator(request, deps_.operatorToken);
        QSqlQuery q = ctx_.db.run(QStringLiteral(
            "SELECT c.user_id AS user_id, MAX(c.created_at) AS last_at, "
            "SUM(CASE WHEN c.role = 'user' AND c.id > COALESCE((SELECT MAX(o.id) FROM cs_messages o "
            "WHERE o.user_id = c.user_id AND o.origin = 'operator'), 0) THEN 1 ELSE 0 END) AS unanswered "
            "FROM cs_messages c GROUP BY c.user_id ORDER BY last_at DESC, user_id DESC"));
        struct Conversation {
            qint64 userId;
            QString lastAt;
            qint64 unanswered;
        };
        QList<Conversation> found;
        while (q.next())
            found.append({q.value("user_id").toLongLong(), q.value("last_at").toString(),
                          q.value("unanswered").toLongLong()});
        Json rows = Json::array();
        for (const Conversation& c : found) {
            Json row = Json::object();
            row["phone"] = json::str(users::requireById(ctx_.db, c.userId).phone);
            row["last_at"] = json::str(c.lastAt);
            row["unanswered"] = c.unanswered;
            rows.push_back(std::move(row));
        }
        return Reply::ok(std::move(rows));
    }

    // One user's conversation in the history form; the user's messages count as read by the
    // operator from now on.
    Reply operatorConversation(Request& request) const {
        operator_console::requireOperator(request, deps_.operatorToken);
        const QString phone = request.query(QStringLiteral("phone")).trimmed();
        validate::phone(phone);
        const std::optional<UserRow> user = users::findByPhone(ctx_.db, phone);
        if (!user) refuse(codes::kUserNotFound);
        ctx_.db.run(
            QStringLiteral("UPDATE cs_messages SET read_by_operator = 1 WHERE user_id = ? AND role = 'user' "
                           "AND read_by_operator = 0"),
            {user->id});
        return Reply::ok(history(ctx_.db, request, user->id));
    }

private:
    ServiceContext& ctx_;
    CustomerServiceDeps deps_;
};

}  // namespace

void registerCustomerService(Routes& routes, ServiceContext& ctx, const CustomerServiceDeps& deps) {
    auto service = std::make_shared<const CustomerService>(ctx, deps);

    routes.get(
        QStringLiteral("/mosstally/customer_service/messages/{phone}"), Access::owner,
        [&ctx](Request& request) { return Reply::ok(history(ctx.db, request, request.caller().userId)); });

    // Service messages the user has not read.
    routes.get(QStringLiteral("/mosstally/customer_service/unread/count/{phone}"), Access::owner,
               [&ctx](Request& request) {
                   Json data = Json::object();
                   data["count"] =
                       ctx.db
                           .value(QStringLiteral("SELECT COUNT(*) FROM cs_messages WHERE user_id = ? "
                                                 "AND role = 'service' AND read_by_user = 0"),
                                  {request.caller().userId})
                           .toLongLong();
                   return Reply::ok(std::move(data));
               });

    // Read is read: a second call answers 1000 with nothing updated.
    routes.post(QStringLiteral("/mosstally/customer_service/message/markRead"), Access::owner,
                [&ctx](Request& request) {
                    validate::phoneField(request);
                    QSqlQuery q =
                        ctx.db.run(QStringLiteral("UPDATE cs_messages SET read_by_user = 1 WHERE "
                                                  "user_id = ? AND role = 'service' AND read_by_user = 0"),
                                   {request.caller().userId});
                    Json data = Json::object();
                    data["updated"] = q.numRowsAffected();
                    return Reply::ok(std::move(data));
                });

    // A text as JSON {phone, type "text", content}; a picture, voice or video as multipart
    // (phone, type, duration?, part "file").
    routes.formOrJson(
        QStringLiteral("/mosstally/customer_service/message/send"), Access::owner,
        [service](Request& request) {
            return request.isForm() ? service->sendMedia(request) : service->sendText(request);
        },
        {.fileFields = {QStringLiteral("file")},
         .folder = deps.mediaFolder,
         .maxFileBytes = ctx.maxUploadBytes},
        kMaxJsonBytes);

    routes.socket(QStringLiteral("/mosstally/ws/customer_service/{phone}"),
                  UserSockets::handlers(deps.chatSockets, QStringLiteral("客服通道")));

    routes.get(QStringLiteral("/mosstally/operator/conversations"), Access::open,
               [service](Request& request) { return service->operatorConversations(request); });
    routes.get(QStringLiteral("/mosstally/operator/conversation"), Access::open,
               [service](Request& request) { return service->operatorConversation(request); });
    routes.post(QStringLiteral("/mosstally/operator/reply"), Access::open,
                [service](Request& request) { return service->operatorReply(request); });
}
