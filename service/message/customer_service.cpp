/*
 * Serves the customer-service conversation to both its sides: the user sends texts and media,
 * reads the history and clears unread messages, while an operator lists conversations, reads one
 * and replies. Both forms of a user's message meet in storeUserMessage, which stores it, with an
 * acknowledgement when one is due, in one transaction. Service messages are pushed to the user's
 * sockets only once stored, so a user without an open socket still finds them in the history.
 */
#include "service/message/customer_service.h"

#include "base/clock.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "service/server/database.h"
#include "service/server/picture_decoding.h"
#include "service/server/route_table.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"
#include "service/message/cs_auto_reply.h"
#include "service/message/cs_store.h"
#include "service/message/media_files.h"
#include "service/message/message_store.h"
#include "service/message/operator_console.h"
#include "service/message/user_sockets.h"
#include "service/user/user_api.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace customer_service::routes {

namespace {

const QString& kCustomerServiceLogger = log_names::kService;

const QString kUser = QStringLiteral("user");
const QString kService = QStringLiteral("service");
const QString kText = QStringLiteral("text");
const QString kMixed = QStringLiteral("mixed");
const QString kOriginUser = QStringLiteral("user");
const QString kOriginOperator = QStringLiteral("operator");
const QString kOriginAuto = QStringLiteral("auto");
// Has to match the texts timeText writes, because stored times are parsed back with it. A stored
// time in another form would count as no service message at all, and the user would be sent an
// acknowledgement despite a recent reply.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

constexpr int kMaxTextCharacters = 2000;
constexpr qint64 kMaxPictureBytes = 20LL * 1024 * 1024;
constexpr qint64 kMaxVoiceBytes = 10LL * 1024 * 1024;
// Bounds the JSON form of the send route. A text of 2,000 characters fits even when each is
// escaped as a surrogate pair of 12 bytes, 24,000 bytes in all.
constexpr qint64 kMaxJsonBytes = 64 * 1024;

using customer_service::store::CsRow;
using customer_service::store::NewCsMessage;

// The history keys: {id, role, type, content, url ("" for text), duration, created_at}.
Json messageJson(const Request& request, const CsRow& row) {
    Json message = Json::object();
    message["id"] = row.id;
    message["role"] = json::str(row.role);
    message["type"] = json::str(row.type);
    message["content"] = json::str(row.content);
    // The row holds only the media id; the address is made from it for the request being answered.
    message["url"] = json::str(row.mediaId ? media_files::address(request, *row.mediaId) : QString());
    message["duration"] = row.duration;
    message["created_at"] = json::str(row.createdAt);
    return message;
}

// The whole conversation of the user, oldest first.
Json history(Database& db, const Request& request, qint64 userId) {
    Json rows = Json::array();
    for (const CsRow& row : customer_service::store::conversation(db, userId))
        rows.push_back(messageJson(request, row));
    return rows;
}

// Counts code points rather than UTF-16 units: a surrogate pair counts once, and so does a lone
// surrogate. A letter followed by an emoji outside the basic plane has size 3 but counts as 2.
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
    // The file of a mixed message has to be a picture. An unknown type gives the same empty answer
    // as text, so a caller must test for text first, as operatorReply does.
    if (type == kMixed) return media_files::kImage;
    if (type == media_files::kImage || type == media_files::kVoice || type == media_files::kVideo)
        return type;
    return {};
}

// The latest service message of the user, or none.
std::optional<QDateTime> latestServiceMessageAt(Database& db, qint64 userId) {
    const std::optional<QString> latest = customer_service::store::latestServiceMessageAt(db, userId);
    if (!latest) return std::nullopt;
    QDateTime at = QDateTime::fromString(*latest, kTimeFormat);
    if (!at.isValid()) return std::nullopt;
    return at;
}

// Now, to the second, as the stored texts have it.
QDateTime nowToSecond() {
    // The way through the text drops the milliseconds, so the time the acknowledgement rule
    // compares is the very one that is stored. The result is in local time, which
    // csWithinWorkingHours converts to UTC+8.
    return QDateTime::fromString(timeText(Clock::instance().now()), kTimeFormat);
}

// What the conversation's routes are given.
struct CustomerService {
    ServiceContext& ctx;
    CustomerServiceDeps deps;
};

// Tells the user's sockets of a new service message: the message itself to the chat sockets,
// its type alone to the message sockets. How many sockets took it.
int pushServiceMessage(const CustomerService& service, const Request& request, qint64 userId,
                       const CsRow& row) {
    Json chatFrame = Json::object();
    chatFrame["type"] = "customer_service_message";
    chatFrame["message"] = messageJson(request, row);
    Json notice = Json::object();
    notice["type"] = "customer_service_message";
    // Sockets are counted, not users: one chat socket and two message sockets that take it give 3.
    return service.deps.chatSockets->push(userId, chatFrame) +
           service.deps.messageSockets->push(userId, notice);
}

// Stores a user message and, when the rule asks for it, the acknowledgement after it, in one
// transaction; the acknowledgement is pushed once stored. The user's own message is never
// pushed back.
Reply storeUserMessage(const CustomerService& service, const Request& request, NewCsMessage message,
                       const std::function<qint64(Database&)>& keepMedia = {}) {
    // The clock is read once, so the stored time, the ten-minute test and the acknowledgement's
    // date one second later all start from the same second.
    const QDateTime at = nowToSecond();
    message.createdAt = at.toString(kTimeFormat);
    message.role = kUser;
    message.origin = kOriginUser;
    qint64 id = 0;
    std::optional<qint64> ackId;
    {
        // The media row, the message and the acknowledgement are committed together, or not at all
        // when a step throws. The block closes before the push, so sockets hear only of committed
        // rows and the transaction is not held open while they are written to.
        Database::Transaction transaction(service.ctx.db);
        if (keepMedia) message.mediaId = keepMedia(service.ctx.db);
        id = customer_service::store::insertMessage(service.ctx.db, message);
        // An acknowledgement is itself a service message and so begins the ten quiet minutes
        // again. If a message at 10:00:00 is acknowledged, dated 10:00:01, and no operator writes,
        // another at 10:10:01 gets none, while one at 10:10:02 gets the next.
        if (const std::optional<CsAutoReply> ack =
                cs_auto_reply(at, latestServiceMessageAt(service.ctx.db, message.userId))) {
            ackId = customer_service::store::insertMessage(
                service.ctx.db, {.userId = message.userId,
                                 .role = kService,
                                 .type = kText,
                                 .content = ack->content,
                                 .origin = kOriginAuto,
                                 .createdAt = ack->createdAt.toString(kTimeFormat)});
        }
        transaction.commit();
    }
    // Read back by id, so that the pushed message is built from a row just as the history builds
    // it.
    if (ackId)
        if (const std::optional<CsRow> ack = customer_service::store::rowById(service.ctx.db, *ackId))
            pushServiceMessage(service, request, message.userId, *ack);
    Json data = Json::object();
    data["id"] = id;
    data["created_at"] = json::str(message.createdAt);
    data["url"] = json::str(message.mediaId ? media_files::address(request, *message.mediaId) : QString());
    return Reply::ok(std::move(data));
}

Reply sendText(CustomerService& service, Request& request) {
    // The phone is only checked here, its value is not used: the message is stored under the
    // caller's own id.
    validate::phoneField(request);
    const QString type = validate::string(request, "type");
    const QString content = validate::string(request, "content");
    if (type != kText) refuse(codes::kSupportTypeUnsupported);
    return storeUserMessage(
        service, request,
        {.userId = request.caller().userId, .type = kText, .content = textContent(content)});
}

Reply sendMedia(CustomerService& service, Request& request) {
    const std::optional<QString> phone = request.field(QStringLiteral("phone"));
    const std::optional<QString> type = request.field(QStringLiteral("type"));
    // The dereferences below rely on malformed not returning, as the later ones rely on refuse.
    if (!phone || !type) validate::malformed();
    // A form's fields do not pass the router's owner check of a JSON body.
    request.requireOwner(*phone);
    if (*type != media_files::kImage && *type != media_files::kVoice && *type != media_files::kVideo)
        refuse(codes::kSupportTypeUnsupported);
    qint64 duration = 0;
    if (const std::optional<QString> text = request.field(QStringLiteral("duration"))) {
        // toLongLong alone would also take a sign or surrounding spaces, so the characters are
        // checked first. "007" gives 7; "+5", an empty field and a number beyond 64 bits are
        // malformed. A field left out means 0.
        bool ok = !text->isEmpty();
        for (const QChar c : *text) ok = ok && c >= u'0' && c <= u'9';
        if (ok) duration = text->toLongLong(&ok);
        if (!ok) validate::malformed();
    }
    const FormFile* file = request.file(QStringLiteral("file"));
    if (!file) validate::malformed();
    if (file->tooLarge) refuse(codes::kSupportFileTooLarge);
    const std::optional<media_files::Judged> judged = media_files::judge(file->path);
    // The type the form names is not enough: the kind judged from the stored file has to agree
    // with it, so a voice file sent as an image is refused.
    if (!judged || judged->kind != *type) refuse(codes::kSupportTypeUnsupported);
    // The route has one upload limit for all kinds, since it is registered before any type is
    // known, and the tighter ones apply here. With the default of 50 MiB, a voice file of 12 MiB
    // is received and then refused against its 10 MiB.
    const qint64 limit = *type == media_files::kImage   ? kMaxPictureBytes
                         : *type == media_files::kVoice ? kMaxVoiceBytes
                                                        : service.ctx.maxUploadBytes;
    if (file->size > limit) refuse(codes::kSupportFileTooLarge);
    // A picture that does not decode whole would show broken in the conversation.
    if (judged->kind == media_files::kImage)
        picture_decoding::requireWhole(file->path, codes::kSupportTypeUnsupported,
                                       codes::kSupportFileTooLarge);

    const qint64 userId = request.caller().userId;
    const QString storedName = media_files::newStoredName();
    const QString target = QDir(service.deps.mediaFolder).filePath(storedName);
    const QString source = file->path;
    const qint64 size = file->size;
    // Runs inside the transaction of storeUserMessage. The row is inserted before the file moves,
    // so a failed insert leaves the upload for the router to remove, and a failed move is refused
    // by a throw that keeps the row from being committed.
    auto keepMedia = [&](Database& db) -> qint64 {
        const qint64 mediaId = messages::store::insertMedia(
            db, userId, judged->kind, storedName, QString::fromLatin1(judged->contentType), size, nowText());
        // Kept under its stored name; the router removes the incoming file unless it moved.
        if (service.deps.mediaFolder.isEmpty() || !QFile::rename(source, target)) {
            Logger::logError(QStringLiteral("客服媒体文件保存失败"), {.logger = kCustomerServiceLogger});
            refuse(codes::kSupportSendFailed);
        }
        return mediaId;
    };
    try {
        return storeUserMessage(service, request, {.userId = userId, .type = *type, .duration = duration},
                                keepMedia);
    } catch (...) {
        // The transaction did not commit: the kept file has no row.
        QFile::remove(target);
        throw;
    }
}

// Unlike a user's message, a reply brings no file with it but names one already stored, by
// media_id. No acknowledgement follows it, and the reply itself holds acknowledgements back for
// the next ten minutes.
Reply operatorReply(CustomerService& service, Request& request) {
    operator_console::requireOperator(request, service.deps.operatorToken);
    const QString phone = validate::phoneField(request);
    const QString type = validate::string(request, "type");
    const QString content = validate::optionalString(request, "content").value_or(QString());
    const std::optional<qint64> mediaId = validate::optionalInteger(request, "media_id");
    const qint64 duration = validate::optionalInteger(request, "duration").value_or(0);
    if (duration < 0) validate::malformed();
    if (type != kText && mediaKindOf(type).isEmpty()) refuse(codes::kSupportTypeUnsupported);
    const std::optional<UserRow> user = users::findByPhone(service.ctx.db, phone);
    if (!user) refuse(codes::kUserNotFound);

    // A text has to have 1 to 2,000 characters, whereas the words beside a file may be empty and
    // are only trimmed. A duration sent with a text is dropped, though a negative one has been
    // refused above.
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
        const std::optional<QString> kind = messages::store::mediaKind(service.ctx.db, user->id, *mediaId);
        // Compared through mediaKindOf so that a mixed reply accepts an image; with a voice file
        // it is refused.
        if (!kind || *kind != mediaKindOf(type)) refuse(codes::kSupportTypeUnsupported);
        message.mediaId = mediaId;
    }
    const qint64 id = customer_service::store::insertMessage(service.ctx.db, message);
    const std::optional<CsRow> row = customer_service::store::rowById(service.ctx.db, id);
    Json data = Json::object();
    data["id"] = id;
    // Zero does not mean the reply failed: it is stored by now, and the user finds it in the
    // history and the unread count.
    data["delivered"] = row ? pushServiceMessage(service, request, user->id, *row) : 0;
    return Reply::ok(std::move(data));
}

// Every conversation, the latest first: the user's phone, the time of its latest message and how
// many of the user's messages came after the latest operator reply.
Reply operatorConversations(CustomerService& service, Request& request) {
    operator_console::requireOperator(request, service.deps.operatorToken);
    Json rows = Json::array();
    for (const customer_service::store::Conversation& c :
         customer_service::store::conversations(service.ctx.db)) {
        Json row = Json::object();
        // The conversation rows hold only user ids, so each costs one more lookup for its phone.
        row["phone"] = json::str(users::requireById(service.ctx.db, c.userId).phone);
        row["last_at"] = json::str(c.lastAt);
        row["unanswered"] = c.unanswered;
        rows.push_back(std::move(row));
    }
    return Reply::ok(std::move(rows));
}

// One user's conversation in the history form; the user's messages count as read by the
// operator from now on.
Reply operatorConversation(CustomerService& service, Request& request) {
    operator_console::requireOperator(request, service.deps.operatorToken);
    const QString phone = request.query(QStringLiteral("phone")).trimmed();
    validate::phone(phone);
    const std::optional<UserRow> user = users::findByPhone(service.ctx.db, phone);
    if (!user) refuse(codes::kUserNotFound);
    // Marked before the history is read: a message stored between the two steps is shown and stays
    // unread. In the other order it could be marked read without being in the answer.
    customer_service::store::markReadByOperator(service.ctx.db, user->id);
    return Reply::ok(history(service.ctx.db, request, user->id));
}

Reply userHistory(CustomerService& service, Request& request) {
    // Reading the history leaves the unread marks alone; the user's client clears them through
    // markRead.
    return Reply::ok(history(service.ctx.db, request, request.caller().userId));
}

// Service messages the user has not read.
Reply unreadCount(CustomerService& service, Request& request) {
    Json data = Json::object();
    // Automatic acknowledgements count too, because they are stored with the service role and
    // unread by the user.
    data["count"] = customer_service::store::unreadCount(service.ctx.db, request.caller().userId);
    return Reply::ok(std::move(data));
}

// Read is read: a second call answers 1000 with nothing updated.
Reply markRead(CustomerService& service, Request& request) {
    validate::phoneField(request);
    Json data = Json::object();
    data["updated"] = customer_service::store::markReadByUser(service.ctx.db, request.caller().userId);
    return Reply::ok(std::move(data));
}

// A text as JSON {phone, type "text", content}; a picture, voice or video as multipart
// (phone, type, duration?, part "file").
Reply sendMessage(CustomerService& service, Request& request) {
    return request.isForm() ? sendMedia(service, request) : sendText(service, request);
}

// The operator routes are registered as open, so each of their handlers has to call
// requireOperator before it does anything else, and a new one must do the same. The user's routes
// have owner access, and their handlers take the user from the caller, not from the phone in the
// path or body.
constexpr RouteRow<CustomerService> kRoutes[] = {
    getRoute("/mosstally/customer_service/messages/{phone}", Access::owner, &userHistory),
    getRoute("/mosstally/customer_service/unread/count/{phone}", Access::owner, &unreadCount),
    postRoute("/mosstally/customer_service/message/markRead", Access::owner, &markRead),
    getRoute("/mosstally/operator/conversations", Access::open, &operatorConversations),
    getRoute("/mosstally/operator/conversation", Access::open, &operatorConversation),
    postRoute("/mosstally/operator/reply", Access::open, &operatorReply),
};

}  // namespace

}  // namespace customer_service::routes

void registerCustomerService(Routes& routes, ServiceContext& ctx, const CustomerServiceDeps& deps) {
    // The handlers share this one object through the pointer. It copies deps but only refers to
    // ctx, which therefore has to outlive the routes.
    auto service = std::make_shared<customer_service::routes::CustomerService>(
        customer_service::routes::CustomerService{ctx, deps});
    addRouteTable(routes, service, customer_service::routes::kRoutes);
    // Registered apart from the table because it takes two forms of body and needs a file field, a
    // folder and size limits. Uploads are received in the folder they are kept in, so sendMedia
    // keeps one by a mere rename.
    routes.formOrJson(
        QStringLiteral("/mosstally/customer_service/message/send"), Access::owner,
        [service](Request& request) { return customer_service::routes::sendMessage(*service, request); },
        {.fileFields = {QStringLiteral("file")},
         .folder = deps.mediaFolder,
         .maxFileBytes = ctx.maxUploadBytes},
        customer_service::routes::kMaxJsonBytes);
    // These are the sockets to which pushServiceMessage sends the whole message rather than the
    // bare notice.
    routes.socket(QStringLiteral("/mosstally/ws/customer_service/{phone}"),
                  UserSockets::handlers(deps.chatSockets, QStringLiteral("客服通道")));
}
