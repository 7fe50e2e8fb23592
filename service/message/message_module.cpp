// System messages: the table "messages" (one row per message of a user, kept with a deletion time
// once the user deletes it), their pictures and videos in "media_files", the message socket
// "/mosstally/ws/message/{phone}" over which the service tells a signed-in client that a message
// arrived or that the account was deleted, and the operator console's routes that write messages.
// The customer-service conversation is customer_service.cpp's.

#include "base/log_names.h"
#include "base/logger.h"
#include "service/server/database.h"
#include "service/server/modules.h"
#include "service/server/picture_decoding.h"
#include "service/server/route_table.h"
#include "service/server/routes.h"
#include "service/server/schema.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/tokens.h"
#include "service/server/validate.h"
#include "service/message/customer_service.h"
#include "service/message/media_files.h"
#include "service/message/message_store.h"
#include "service/message/operator_console.h"
#include "service/message/user_sockets.h"
#include "service/user/user_api.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <memory>

namespace {

const QString& kMessageModuleLogger = log_names::kService;

QList<QStringList> messageSchema() {
    return {
        // 1: the user's system messages.
        {
            QStringLiteral(R"(CREATE TABLE messages (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                title TEXT NOT NULL DEFAULT '',
                content TEXT NOT NULL DEFAULT '',
                is_read INTEGER NOT NULL DEFAULT 0 CHECK (is_read IN (0, 1)),
                created_at TEXT NOT NULL))"),
            QStringLiteral("CREATE INDEX messages_user_read ON messages(user_id, is_read)"),
        },
        // 2: pictures, rich segments and deep-link targets of messages (JSON texts), deletion by the
        // user, and the stored media files.
        {
            QStringLiteral("ALTER TABLE messages ADD COLUMN images TEXT NOT NULL DEFAULT '[]'"),
            QStringLiteral("ALTER TABLE messages ADD COLUMN segments TEXT NOT NULL DEFAULT '[]'"),
            QStringLiteral("ALTER TABLE messages ADD COLUMN biz_type TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE messages ADD COLUMN biz_target TEXT"),
            QStringLiteral("ALTER TABLE messages ADD COLUMN deleted_at TEXT"),
            QStringLiteral(
                "CREATE INDEX messages_user_listed ON messages(user_id, deleted_at, created_at, id)"),
            QStringLiteral(R"(CREATE TABLE media_files (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                kind TEXT NOT NULL CHECK (kind IN ('image', 'voice', 'video')),
                stored_name TEXT NOT NULL UNIQUE,
                content_type TEXT NOT NULL,
                size INTEGER NOT NULL,
                created_at TEXT NOT NULL))"),
            QStringLiteral("CREATE INDEX media_files_user ON media_files(user_id)"),
        },
        // 3: the customer-service conversation; the service keeps every message (clearing is the
        // client's).
        {
            QStringLiteral(R"(CREATE TABLE cs_messages (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                role TEXT NOT NULL CHECK (role IN ('user', 'service')),
                type TEXT NOT NULL CHECK (type IN ('text', 'image', 'voice', 'video', 'mixed')),
                content TEXT NOT NULL DEFAULT '',
                media_id INTEGER REFERENCES media_files(id) ON DELETE SET NULL,
                duration INTEGER NOT NULL DEFAULT 0 CHECK (duration >= 0),
                origin TEXT NOT NULL CHECK (origin IN ('user', 'operator', 'auto')),
                read_by_user INTEGER NOT NULL DEFAULT 0 CHECK (read_by_user IN (0, 1)),
                read_by_operator INTEGER NOT NULL DEFAULT 0 CHECK (read_by_operator IN (0, 1)),
                created_at TEXT NOT NULL))"),
            QStringLiteral("CREATE INDEX cs_messages_user ON cs_messages(user_id, created_at, id)"),
        },
    };
}

Json typed(const char* type) {
    Json frame = Json::object();
    frame["type"] = type;
    return frame;
}

// The service listens on 127.0.0.1 only; this holds the test route to it should that ever change.
bool fromLoopback(const Request& request) {
    const QString& address = request.clientAddress();
    return address.startsWith(u"127.") || address == u"::1" || address.startsWith(u"::ffff:127.");
}

// A stored JSON text read back; `fallback` when it is not of the expected kind (written by hand).
Json storedArray(const QString& text) {
    if (text == u"[]") return Json::array();
    std::optional<Json> value = json::parse(text);
    if (!value || !value->is_array()) return Json::array();
    return std::move(*value);
}
Json storedObject(const QVariant& text) {
    if (text.isNull()) return nullptr;
    std::optional<Json> value = json::parse(text.toString());
    if (!value || !value->is_object()) return nullptr;
    return std::move(*value);
}

// An optional array member whose elements are all of one JSON kind; malformed otherwise.
std::optional<Json> optionalArrayOf(const Request& request, const char* key, bool (Json::*is)() const) {
    const Json& value = json::member(request.body(), key);
    if (value.is_null()) return std::nullopt;
    if (!value.is_array()) validate::malformed();
    for (const Json& element : value)
        if (!(element.*is)()) validate::malformed();
    return value;
}

qint64 messageModuleDecimalId(const QString& text) {
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    if (!ok || id < 1) refuse(codes::kNotFound, 404);
    return id;
}

struct MediaStore {
    QString folder;
    QString operatorToken;
};

// What the message routes share: the service, the media folder with the operator's token, and
// the message sockets.
struct MessageModule {
    ServiceContext& ctx;
    std::shared_ptr<const MediaStore> store;
    std::shared_ptr<UserSockets> sockets;
};

}  // namespace

MOSS_MODULE_SCHEMA("message", messageSchema)

namespace messages::routes {

namespace {

// The message is the caller's (listed or deleted); refuses with 4001 otherwise.
void requireOwnMessage(Database& db, qint64 userId, qint64 id) {
    if (!store::isOwn(db, userId, id)) refuse(codes::kNotFound);
}

// The caller's unread system messages.
Reply unreadCount(MessageModule& module, Request& request) {
    Json data = Json::object();
    data["count"] = store::unreadCount(module.ctx.db, request.caller().userId);
    return Reply::ok(std::move(data));
}

// The caller's listed messages, newest first, all at once.
Reply listMessages(MessageModule& module, Request& request) {
    Json rows = Json::array();
    for (const store::MessageRow& message : store::listed(module.ctx.db, request.caller().userId)) {
        Json row = Json::object();
        row["id"] = message.id;
        row["title"] = json::str(message.title);
        row["content"] = json::str(message.content);
        row["created_at"] = json::str(message.createdAt);
        row["is_read"] = message.isRead;
        row["images"] = storedArray(message.images);
        row["segments"] = storedArray(message.segments);
        row["biz_type"] = json::str(message.bizType);
        row["biz_target"] = storedObject(message.bizTarget);
        rows.push_back(std::move(row));
    }
    return Reply::ok(std::move(rows));
}

// Read is read: a message read or deleted already answers 1000 as well.
Reply markRead(MessageModule& module, Request& request) {
    validate::phoneField(request);
    const qint64 id = validate::integer(request, "id");
    const qint64 userId = request.caller().userId;
    requireOwnMessage(module.ctx.db, userId, id);
    store::markRead(module.ctx.db, userId, id);
    return Reply::ok();
}

// The caller is the token's owner; deleting a deleted message again answers 1000.
Reply deleteMessage(MessageModule& module, Request& request) {
    const qint64 id = validate::integer(request, "id");
    const qint64 userId = request.caller().userId;
    requireOwnMessage(module.ctx.db, userId, id);
    store::markDeleted(module.ctx.db, userId, id, nowText());
    return Reply::ok();
}

// Every listed message of the caller, or those of one read state, in one statement; the count
// is what this request deleted.
Reply deleteAllMessages(MessageModule& module, Request& request) {
    validate::phoneField(request);
    const std::optional<qint64> isRead = validate::optionalInteger(request, "is_read");
    if (isRead && *isRead != 0 && *isRead != 1) validate::malformed();
    Json data = Json::object();
    data["deleted_count"] = store::markAllDeleted(module.ctx.db, request.caller().userId, isRead, nowText());
    return Reply::ok(std::move(data));
}

// A picture, voice note or video of the caller's messages, with its judged content type.
Reply mediaFile(MessageModule& module, Request& request) {
    const qint64 id = messageModuleDecimalId(request.arg());
    const std::optional<store::MediaFile> file = store::mediaFile(module.ctx.db, request.caller().userId, id);
    if (!file) refuse(codes::kNotFound, 404);
    return Reply::sendFile(QDir(module.store->folder).filePath(file->storedName),
                           file->contentType.toLatin1());
}

// Operator console: a media file for a user's messages. Multipart: field "phone", part "file".
Reply operatorMedia(MessageModule& module, Request& request) {
    ServiceContext& ctx = module.ctx;
    operator_console::requireOperator(request, module.store->operatorToken);
    const std::optional<QString> phone = request.field(QStringLiteral("phone"));
    const FormFile* file = request.file(QStringLiteral("file"));
    if (!phone || !file) validate::malformed();
    const std::optional<UserRow> user = users::findByPhone(ctx.db, phone->trimmed());
    if (!user) refuse(codes::kUserNotFound);
    if (file->tooLarge) refuse(codes::kSupportFileTooLarge);
    const std::optional<media_files::Judged> judged = media_files::judge(file->path);
    if (!judged) refuse(codes::kSupportTypeUnsupported);
    // A picture that does not decode whole would show broken in the conversation.
    if (judged->kind == media_files::kImage)
        picture_decoding::requireWhole(file->path, codes::kSupportTypeUnsupported,
                                       codes::kSupportFileTooLarge);
    const QString storedName = media_files::newStoredName();
    const QString target = QDir(module.store->folder).filePath(storedName);
    qint64 id = 0;
    {
        Database::Transaction transaction(ctx.db);
        id = store::insertMedia(ctx.db, user->id, judged->kind, storedName,
                                QString::fromLatin1(judged->contentType), file->size, nowText());
        // Kept under its stored name; the router removes the incoming file unless it moved.
        if (!QFile::rename(file->path, target)) {
            Logger::logError(QStringLiteral("媒体文件保存失败"), {.logger = kMessageModuleLogger});
            refuse(codes::kSupportSendFailed);
        }
        try {
            transaction.commit();
        } catch (...) {
            QFile::remove(target);
            throw;
        }
    }
    Json data = Json::object();
    data["id"] = id;
    data["url"] = json::str(media_files::address(request, id));
    return Reply::ok(std::move(data));
}

// Operator console: an unread system message for a user, pushed to the user's message sockets.
Reply operatorMessage(MessageModule& module, Request& request) {
    operator_console::requireOperator(request, module.store->operatorToken);
    const QString phone = validate::phoneField(request);
    store::NewMessage message;
    message.title = validate::string(request, "title");
    message.content = validate::string(request, "content");
    const Json images = optionalArrayOf(request, "images", &Json::is_string).value_or(Json::array());
    const Json segments = optionalArrayOf(request, "segments", &Json::is_object).value_or(Json::array());
    message.bizType = validate::optionalString(request, "biz_type").value_or(QStringLiteral(""));
    const Json& target = json::member(request.body(), "biz_target");
    if (!target.is_null() && !target.is_object()) validate::malformed();
    const std::optional<UserRow> user = users::findByPhone(module.ctx.db, phone);
    if (!user) refuse(codes::kUserNotFound);
    message.images = QString::fromUtf8(json::dumpBytes(images));
    message.segments = QString::fromUtf8(json::dumpBytes(segments));
    message.bizTarget = target.is_null() ? QVariant(QMetaType(QMetaType::QString))
                                         : QVariant(QString::fromUtf8(json::dumpBytes(target)));
    Json data = Json::object();
    data["id"] = store::insertMessage(module.ctx.db, user->id, message, nowText());
    data["delivered"] = module.sockets->push(user->id, typed("new_message"));
    return Reply::ok(std::move(data));
}

// Tests only: {phone, type, message?} pushes one frame to the user's registered message
// sockets. "new_message" first stores an unread message ("message" its content),
// "customer_service_message" stores nothing, "account_deleted" first ends every session of the
// user and carries "message" when given. data {"delivered"}: the sockets that took it.
Reply testPush(MessageModule& module, Request& request) {
    ServiceContext& ctx = module.ctx;
    if (!fromLoopback(request)) refuse(codes::kInvalidInput, 403);
    const QString phone = validate::phoneField(request);
    const QString type = validate::string(request, "type");
    const std::optional<QString> message = validate::optionalString(request, "message");
    if (type != u"new_message" && type != u"customer_service_message" && type != u"account_deleted")
        refuse(codes::kInvalidInput, 400);
    const std::optional<UserRow> user = users::findByPhone(ctx.db, phone);
    if (!user) refuse(codes::kUserNotFound);

    Json frame = Json::object();
    frame["type"] = json::str(type);
    if (type == u"new_message") {
        store::insertPlainMessage(ctx.db, user->id, message.value_or(QString()), nowText());
    } else if (type == u"account_deleted") {
        ctx.tokens.revokeAll(user->id);
        if (message) frame["message"] = json::str(*message);
    }
    Json data = Json::object();
    data["delivered"] = module.sockets->push(user->id, frame);
    return Reply::ok(std::move(data));
}

constexpr RouteRow<MessageModule> kRoutes[] = {
    getRoute("/mosstally/message/unread/count/{phone}", Access::owner, &unreadCount),
    getRoute("/mosstally/message/list/{phone}", Access::owner, &listMessages),
    postRoute("/mosstally/message/markRead", Access::owner, &markRead),
    postRoute("/mosstally/message/delete", Access::owner, &deleteMessage),
    postRoute("/mosstally/message/deleteAll", Access::owner, &deleteAllMessages),
    getRoute("/mosstally/media/file/{id}", Access::owner, &mediaFile),
    postRoute("/mosstally/operator/message", Access::open, &operatorMessage),
};

}  // namespace

}  // namespace messages::routes

void registerMessageModule(Routes& routes, ServiceContext& ctx) {
    auto sockets = std::make_shared<UserSockets>();
    auto chatSockets = std::make_shared<UserSockets>();

    QString error;
    const QString folder = media_files::prepareFolder(ctx.dataDir, &error);
    if (folder.isEmpty())
        Logger::logError(QStringLiteral("媒体目录无法创建"),
                         {.error = error, .logger = kMessageModuleLogger});
    const QString operatorToken = operator_console::writeToken(ctx.dataDir, &error);
    if (operatorToken.isEmpty())
        Logger::logError(QStringLiteral("运营口令文件无法写入，运营接口不可用"),
                         {.error = error, .logger = kMessageModuleLogger});
    auto module = std::make_shared<MessageModule>(
        MessageModule{ctx, std::make_shared<const MediaStore>(MediaStore{folder, operatorToken}), sockets});

    // A user's media go with the account: the rows with the user's, the files once that is done.
    ctx.hooks.onUserPurge([folder](Database& db, qint64 userId) -> ServiceHooks::AfterCommit {
        QStringList files;
        for (const QString& name : messages::store::mediaNamesOfUser(db, userId))
            files << QDir(folder).filePath(name);
        if (files.isEmpty()) return {};
        return [files] {
            for (const QString& file : files) QFile::remove(file);
        };
    });

    addRouteTable(routes, module, messages::routes::kRoutes);
    const FormOptions mediaForm{
        .fileFields = {QStringLiteral("file")}, .folder = folder, .maxFileBytes = ctx.maxUploadBytes};
    routes.form(
        QStringLiteral("/mosstally/operator/media"), Access::open,
        [module](Request& request) { return messages::routes::operatorMedia(*module, request); }, mediaForm);

    routes.socket(QStringLiteral("/mosstally/ws/message/{phone}"),
                  UserSockets::handlers(sockets, QStringLiteral("消息通道")));

    ctx.hooks.onUserSockets(
        [sockets](qint64 userId, const QByteArray& frame) {
            const std::optional<Json> parsed = json::parse(frame);
            return parsed ? sockets->push(userId, *parsed) : 0;
        },
        [sockets, chatSockets](qint64 userId) {
            sockets->closeAll(userId);
            chatSockets->closeAll(userId);
        });

    registerCustomerService(routes, ctx, {folder, operatorToken, sockets, chatSockets});

    if (!ctx.testPush) return;
    routes.post(QStringLiteral("/mosstally/test/message/push"), Access::open,
                [module](Request& request) { return messages::routes::testPush(*module, request); });
    Logger::logWarn(QStringLiteral("测试推送路由已开启（仅供测试）"), {.logger = kMessageModuleLogger});
}
