/*
 * Runs a MessageList against a fake service and checks its messages, its signals, the requests it
 * sends and what it logs. init() builds the environment, log capture, service and settings in that
 * order and signs in before every test and data row, and cleanup() takes them down in reverse. A
 * test registers a reply for a method and path, awaits the task of a list call and compares the
 * outcome. Replies marked held() stop a request halfway, so that state can be checked or changed
 * before release() lets it finish.
 */
#include "core/app/app_context.h"
#include "core/foundation/session/login_manager.h"
#include "core/message/message_item_wire.h"
#include "core/message/message_list.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/metatypes.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QString kMessageListPhone = QStringLiteral("13800138000");
// Both paths end in the phone that makeList() gives the list, so they have to change together with
// kMessageListPhone.
const QString kMessageListListPath = QStringLiteral("/mosstally/message/list/13800138000");
const QString kMessageListCsCount = QStringLiteral("/mosstally/customer_service/unread/count/13800138000");
// The start of the log line that the tests count to tell a logged failure from a silent one. It
// has to match the logged text exactly; otherwise rows that expect no warning would pass without
// proving anything.
const QString kIgnored = QStringLiteral("消息页可选操作失败（已忽略）：");

// An empty title is replaced with one made from the id, so id 7 gets "消息7". A message with a
// missing or empty title has to be built by hand.
Json messageListMessage(qint64 id, int isRead, const QString& title = QString()) {
    Json m = Json::object();
    m["id"] = id;
    m["title"] = json::str(title.isEmpty() ? QStringLiteral("消息%1").arg(id) : title);
    m["content"] = "正文";
    m["created_at"] = "2026-12-01 09:00:00";
    m["is_read"] = isRead;
    return m;
}

// Each pair is an id and its is_read value, and the order is kept: {{1, 0}, {2, 1}} is an unread
// message 1 followed by a read message 2.
Json messageListMessages(std::initializer_list<std::pair<qint64, int>> rows) {
    Json list = Json::array();
    for (const auto& [id, read] : rows) list.push_back(messageListMessage(id, read));
    return list;
}

QList<qint64> messageListIdsOf(const MessageList& list) {
    QList<qint64> ids;
    // A message without an id counts as 0, so it still takes its place in the comparison.
    for (const MessageItem& m : list.messages()) ids << m.id.value_or(0);
    return ids;
}

Json messageListParsed(const char* text) {
    // The parse result is dereferenced unchecked, so the text must be valid JSON. Replies meant to
    // be malformed are built with FakeReply::raw() instead.
    return *json::parse(QByteArray(text));
}

}  // namespace

// The message tab's controller against the fake service: the list reply as it is read, the pure
// readers of pictures and segments, reading and deleting, and the generation rule of its loads.
class TestMessageList : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::optional<LogCapture> log_;
    std::unique_ptr<FakeService> service_;
    // Built on *service_, so it has to be destroyed before the service.
    std::unique_ptr<FakeServiceSettings> settings_;
    // The answer of the callback that makeList() hands to the list. The callback reads it through
    // this at each call, so a test can make the page "go" while a request is held.
    bool shown_ = true;

    std::unique_ptr<MessageList> makeList() {
        return std::make_unique<MessageList>(kMessageListPhone, [this] { return shown_; });
    }
    // A list that holds messages 1 (unread) and 2 (read).
    std::unique_ptr<MessageList> loadedList() {
        auto list = makeList();
        service_->on("GET", kMessageListListPath,
                     FakeReply::envelope(1000, messageListMessages({{1, 0}, {2, 1}})));
        // The load is awaited, so callers get a settled list. Its reply stays registered until the
        // test replaces it with another on() for the same path, and its GET stays in the service's
        // record.
        awaitTask(list->loadMessages());
        return list;
    }

private slots:
    void init() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        AppContext::instance().bind();
        signIn(AppContext::instance().loginManager(), kMessageListPhone, TestSession::tokenOnly());
        // One test object serves all functions and rows, so a false left by an earlier test would
        // otherwise carry over.
        shown_ = true;
    }
    void cleanup() {
        // The reverse of init(): the settings go before the service they were built on, and the
        // environment goes last.
        settings_.reset();
        service_.reset();
        log_.reset();
        environment_.reset();
    }

    // Every row starts from messages 1 and 2. With HTTP 200, the codes 1000, 0 and 200 are
    // accepted and replace the list, and absent data counts as an empty list. A refused code or
    // another HTTP status keeps the old messages silently. A reply of the wrong shape, or none at
    // all, keeps them too but logs one warning.
    void listReply_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<bool>("warned");
        // Ids 7 to 9 share nothing with the starting 1 and 2, so a replaced list cannot be taken
        // for a kept one.
        const Json three = messageListMessages({{7, 0}, {8, 1}, {9, 0}});
        const QList<qint64> kept{1, 2};
        QTest::newRow("200, 1000, list") << FakeReply::envelope(1000, three) << QList<qint64>{7, 8, 9} << false;
        QTest::newRow("200, 0, list") << FakeReply::envelope(0, three) << QList<qint64>{7, 8, 9} << false;
        QTest::newRow("200, 200, list") << FakeReply::envelope(200, three) << QList<qint64>{7, 8, 9} << false;
        QTest::newRow("200, 1000, no data") << FakeReply::envelope(1000) << QList<qint64>{} << false;
        QTest::newRow("200, 0, no data") << FakeReply::envelope(0) << QList<qint64>{} << false;
        QTest::newRow("200, 1000, data an object") << FakeReply::envelope(1000, Json::object()) << kept << true;
        QTest::newRow("200, 1000, data a text") << FakeReply::envelope(1000, "x") << kept << true;
        QTest::newRow("200, other code, list") << FakeReply::envelope(3107, three) << kept << false;
        QTest::newRow("200, no code") << FakeReply::json(messageListParsed("{\"data\":[]}")) << kept << false;
        // An accepted code in the body is not enough here: HTTP 500 leaves the list as it was. The
        // customer-service count, tested below, does take such a reply.
        QTest::newRow("500, 1000, list") << FakeReply::envelope(1000, three, QString(), 500) << kept << false;
        QTest::newRow("404, 0, no data") << FakeReply::envelope(0, nullptr, QString(), 404) << kept << false;
        QTest::newRow("200, not JSON") << FakeReply::raw("<html>", "text/html") << kept << true;
        QTest::newRow("200, JSON array") << FakeReply::json(Json::array()) << kept << true;
        QTest::newRow("connection dropped") << FakeReply::dropped() << kept << true;
    }
    void listReply() {
        QFETCH(FakeReply, reply);
        QFETCH(QList<qint64>, ids);
        QFETCH(bool, warned);
        auto list = loadedList();
        QCOMPARE(messageListIdsOf(*list), (QList<qint64>{1, 2}));
        // Only the second load is under test, so the log is emptied, and the spy below is made,
        // after the first load is over.
        log_->clear();
        service_->on("GET", kMessageListListPath, reply);
        QSignalSpy reloaded(list.get(), &MessageList::reloaded);
        awaitTask(list->loadMessages());
        QCOMPARE(messageListIdsOf(*list), ids);
        QVERIFY(!list->isLoading());
        // The signal comes once when the list is replaced, even by an empty one, and not when it
        // is kept. Deriving the count from the ids works because no accepted reply in the table
        // carries exactly 1 and 2.
        QCOMPARE(reloaded.size(), ids == QList<qint64>({1, 2}) ? 0 : 1);
        const QStringList warnings = log_->linesContaining(kIgnored);
        QCOMPARE(warnings.size(), warned ? 1 : 0);
        if (warned) QVERIFY(warnings[0].contains(QStringLiteral("\"level\":\"WARN\"")));
    }

    // A real list keeps its texts that are not blank, untrimmed, and drops the rest: of six
    // entries two stay, the first with its spaces. A text is parsed as JSON first; when it holds a
    // list, the same filter applies. Other text that is not blank becomes the single picture.
    // Numbers and objects give no picture.
    void parseImages_data() {
        QTest::addColumn<Json>("message");
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<bool>("warned");
        const auto with = [](Json value) {
            Json m = Json::object();
            m["images"] = std::move(value);
            return m;
        };
        QTest::newRow("absent") << Json::object() << QStringList{} << false;
        QTest::newRow("null") << with(nullptr) << QStringList{} << false;
        QTest::newRow("list with blanks and non-texts")
            << with(messageListParsed("[\" https://h/a.png \", \"\", \"  \", 3, null, \"https://h/b.png\"]"))
            << QStringList{" https://h/a.png ", "https://h/b.png"} << false;
        QTest::newRow("JSON text of a list") << with("  [\"https://h/a.png\", \" \"]  ")
                                             << QStringList{"https://h/a.png"} << false;
        // The text is no JSON, so it is trimmed and taken as the one picture, and the failed parse
        // is logged once.
        QTest::newRow("plain URL") << with("  https://h/a.png ") << QStringList{"https://h/a.png"} << true;
        QTest::newRow("empty list text") << with("[]") << QStringList{} << false;
        QTest::newRow("blank text") << with("   ") << QStringList{} << false;
        // The text is valid JSON but no list: it is still taken whole as the one picture, this
        // time without a warning, because nothing failed to parse.
        QTest::newRow("object text") << with("{\"a\":1}") << QStringList{"{\"a\":1}"} << false;
        QTest::newRow("number") << with(5) << QStringList{} << false;
        QTest::newRow("object") << with(Json::object()) << QStringList{} << false;
    }
    void parseImages() {
        QFETCH(Json, message);
        QFETCH(QStringList, images);
        QFETCH(bool, warned);
        QCOMPARE(messageImagesOf(message), images);
        // init() runs before each row, so the log holds only what this one call wrote.
        QCOMPARE(log_->linesContaining(kIgnored).size(), warned ? 1 : 0);
    }

    // Segments have no fallback like the one for pictures: only objects inside a list count, so
    // the list of four below gives 2. Text with a single object gives 0 silently, and text that is
    // no JSON gives 0 with a warning.
    void parseSegments_data() {
        QTest::addColumn<Json>("message");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("warned");
        const auto with = [](Json value) {
            Json m = Json::object();
            m["segments"] = std::move(value);
            return m;
        };
        QTest::newRow("absent") << Json::object() << 0 << false;
        QTest::newRow("list, objects kept")
            << with(messageListParsed("[{\"type\":\"text\"}, \"x\", 1, {\"type\":\"image\"}]")) << 2 << false;
        QTest::newRow("JSON text of a list") << with(" [{\"type\":\"text\"}] ") << 1 << false;
        QTest::newRow("JSON text of an object") << with("{\"type\":\"text\"}") << 0 << false;
        QTest::newRow("empty list text") << with("[]") << 0 << false;
        QTest::newRow("blank text") << with(" ") << 0 << false;
        QTest::newRow("not JSON") << with("https://h/a.png") << 0 << true;
        QTest::newRow("number") << with(3) << 0 << false;
    }
    void parseSegments() {
        QFETCH(Json, message);
        QFETCH(int, count);
        QFETCH(bool, warned);
        QCOMPARE(messageSegmentsOf(message).size(), count);
        QCOMPARE(log_->linesContaining(kIgnored).size(), warned ? 1 : 0);
    }

    // The rows sit on the edges: 0 gives an empty text, 99 is the last number shown as it is, and
    // from 100 on the text stays "99+".
    void badgeText_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "";
        QTest::newRow("1") << 1 << "1";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << "99+";
        QTest::newRow("250") << 250 << "99+";
    }
    void badgeText() {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(MessageList::csBadgeText(count), text);
    }

    // The same list object goes through four replies, so each check also shows whether the former
    // count was kept. Code 0, which is good enough for the message list, leaves the count at 0
    // here.
    void csUnreadCountTakesCode1000Only() {
        auto list = makeList();
        Json five = Json::object();
        five["count"] = 5;
        service_->on("GET", kMessageListCsCount, FakeReply::envelope(0, five));
        awaitTask(list->loadCsUnreadCount());
        QCOMPARE(list->csUnreadCount(), 0);
        // The HTTP status does not matter for the count: code 1000 in a 500 reply still sets 5.
        service_->on("GET", kMessageListCsCount, FakeReply::envelope(1000, five, QString(), 500));
        awaitTask(list->loadCsUnreadCount());
        QCOMPARE(list->csUnreadCount(), 5);
        service_->on("GET", kMessageListCsCount,
                     FakeReply::envelope(1000, messageListParsed("{\"count\":\"3\"}")));
        // A count given as text is not converted; the 5 from the step before stays.
        awaitTask(list->loadCsUnreadCount());
        QCOMPARE(list->csUnreadCount(), 5);
        // Code 1000 without data is a valid answer of zero, unlike the unusable count before it,
        // so 5 becomes 0.
        service_->on("GET", kMessageListCsCount, FakeReply::envelope(1000));
        awaitTask(list->loadCsUnreadCount());
        QCOMPARE(list->csUnreadCount(), 0);
        QVERIFY(log_->linesContaining(kIgnored).isEmpty());
    }

    // Two loads overlap and the older reply arrives last. The first would bring messages 1 and 2,
    // the second brings only 2, so message 1 turning up at the end would mean that the older reply
    // had won.
    void anOlderListReplyIsDropped() {
        auto list = makeList();
        service_->onSequence(
            "GET", kMessageListListPath,
            {FakeReply::envelope(1000, messageListMessages({{1, 0}, {2, 0}})).held(QStringLiteral("first")),
             FakeReply::envelope(1000, messageListMessages({{2, 0}}))});
        auto first = list->loadMessages();
        // The first request must have reached the service before the second load starts. Otherwise
        // the second could take the held reply, and waiting for it would not end.
        QTRY_COMPARE(service_->heldCount(QStringLiteral("first")), 1);
        awaitTask(list->loadMessages());
        QCOMPARE(messageListIdsOf(*list), QList<qint64>{2});
        // The first request is still held at this point, so the loading state follows the newest
        // load and not the number of open requests.
        QVERIFY(!list->isLoading());
        service_->release(QStringLiteral("first"));
        awaitTask(std::move(first));
        QCOMPARE(messageListIdsOf(*list), QList<qint64>{2});
    }

    void anEmptyPhoneSendsNothing() {
        // The page counts as shown, so the empty phone is the only reason left for sending
        // nothing.
        MessageList list(QString(), [] { return true; });
        awaitTask(list.loadMessages());
        awaitTask(list.loadCsUnreadCount());
        QCOMPARE(service_->requests().size(), 0);
    }

    void markAsReadOnlyWhenUnread() {
        auto list = loadedList();
        QSignalSpy lowered(list.get(), &MessageList::unreadDecreased);
        // The argument is a position in the list, not an id: position 1 holds the read message 2,
        // and position 5 lies past the end. Neither sends a request.
        awaitTask(list->markAsRead(1));
        awaitTask(list->markAsRead(5));
        QCOMPARE(service_->countOf("POST", MessageList::kMarkReadPath), 0);
        awaitTask(list->markAsRead(0));
        // Position 0 holds the unread message 1, so the three calls together lower the badge once,
        // by 1.
        QCOMPARE(lowered.size(), 1);
        QCOMPARE(lowered[0][0].toInt(), 1);
        const QList<FakeRequest> sent = service_->requestsTo(MessageList::kMarkReadPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json(), messageListParsed("{\"phone\":\"13800138000\",\"id\":1}"));
        QVERIFY(list->messages()[0].isRead());
    }

    // Four of the five messages are unread, one of them without an id. The badge drops by all 4,
    // while the requests go out by id and not by read state: the already read message 2 gets the
    // second one.
    void markAllSendsOnePerIdAndStopsWhenThePageGoes() {
        auto list = makeList();
        Json rows = messageListMessages({{1, 0}, {2, 1}, {3, 0}, {4, 0}});
        rows.push_back(messageListParsed("{\"title\":\"无 id\",\"is_read\":0}"));
        service_->on("GET", kMessageListListPath, FakeReply::envelope(1000, rows));
        awaitTask(list->loadMessages());
        service_->on("POST", MessageList::kMarkReadPath, FakeReply::envelope(1000).held(QStringLiteral("read")));
        QSignalSpy lowered(list.get(), &MessageList::unreadDecreased);
        auto marking = list->markAllAsRead();
        // Nothing has been awaited yet, so the signal and the local read marks come from the call
        // itself, before the service has answered.
        QCOMPARE(lowered.size(), 1);
        QCOMPARE(lowered[0][0].toInt(), 4);
        QCOMPARE(list->countByReadState(false), 0);
        // One request at a time, in list order.
        QTRY_COMPARE(service_->heldCount(QStringLiteral("read")), 1);
        service_->release(QStringLiteral("read"));
        QTRY_COMPARE(service_->heldCount(QStringLiteral("read")), 1);
        // The second request is on its way when the page goes. It is allowed to finish, and
        // messages 3 and 4 are not sent.
        shown_ = false;
        service_->release(QStringLiteral("read"));
        awaitTask(std::move(marking));
        QList<qint64> sent;
        for (const FakeRequest& r : service_->requestsTo(MessageList::kMarkReadPath))
            sent << json::integerOr(r.json(), "id", 0);
        QCOMPARE(sent, (QList<qint64>{1, 2}));

        // Nothing unread: nothing sent.
        shown_ = true;
        // The two requests from above would otherwise be counted by the check below.
        service_->clearRequests();
        awaitTask(list->markAllAsRead());
        QCOMPARE(service_->requests().size(), 0);
    }

    // Only code 1000 removes the message. A known refusal, a missing code and a lost connection
    // each raise one error with its own text and leave both the list and the badge alone.
    void deleteOne_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("removed");
        QTest::newRow("ok") << FakeReply::envelope(1000) << QString() << true;
        QTest::newRow("refused") << FakeReply::envelope(4001) << QStringLiteral("内容不存在或已被删除") << false;
        QTest::newRow("no code") << FakeReply::json(Json::object()) << QStringLiteral("未知错误") << false;
        QTest::newRow("dropped") << FakeReply::dropped() << QStringLiteral("网络连接失败，请检查网络后重试") << false;
    }
    void deleteOne() {
        QFETCH(FakeReply, reply);
        QFETCH(QString, error);
        QFETCH(bool, removed);
        auto list = loadedList();
        service_->on("POST", MessageList::kDeletePath, reply);
        QSignalSpy errors(list.get(), &MessageList::errorRaised);
        QSignalSpy lowered(list.get(), &MessageList::unreadDecreased);
        awaitTask(list->deleteMessage(0));
        // The call takes a position but the request carries the id found there, and no phone:
        // position 0 becomes id 1.
        QCOMPARE(service_->requestsTo(MessageList::kDeletePath)[0].json(), messageListParsed("{\"id\":1}"));
        QCOMPARE(messageListIdsOf(*list), removed ? QList<qint64>{2} : (QList<qint64>{1, 2}));
        QCOMPARE(errors.size(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty()) QCOMPARE(errors[0][0].toString(), error);
        QCOMPARE(lowered.size(), removed ? 1 : 0);
        // Deleting the read one lowers nothing.
        if (removed) {
            // Message 2 has moved up to position 0. It was read, so the spy keeps its single entry
            // from the first deletion.
            awaitTask(list->deleteMessage(0));
            QVERIFY(list->messages().isEmpty());
            QCOMPARE(lowered.size(), 1);
        }
    }

    void deleteRemovesThatMessageWhereverItIsNow() {
        auto list = loadedList();
        service_->on("POST", MessageList::kDeletePath, FakeReply::envelope(1000).held(QStringLiteral("delete")));
        // Position 1 is message 2 now. The reload below moves it to position 2, so removal by the
        // old position would take message 1 and leave {3, 2}; the expected {3, 1} shows that the
        // id decides.
        auto deleting = list->deleteMessage(1);
        QTRY_COMPARE(service_->heldCount(QStringLiteral("delete")), 1);
        // A reload while the deletion is under way puts a new message first.
        service_->on("GET", kMessageListListPath,
                     FakeReply::envelope(1000, messageListMessages({{3, 0}, {1, 0}, {2, 1}})));
        awaitTask(list->loadMessages());
        service_->release(QStringLiteral("delete"));
        awaitTask(std::move(deleting));
        QCOMPARE(messageListIdsOf(*list), (QList<qint64>{3, 1}));

        // Gone by a reload before the reply: nothing is removed and the badge stays.
        service_->on("POST", MessageList::kDeletePath, FakeReply::envelope(1000).held(QStringLiteral("again")));
        QSignalSpy lowered(list.get(), &MessageList::unreadDecreased);
        // Position 1 now holds the unread message 1, whose removal would have lowered the badge by
        // 1 had the reload not taken it away first.
        auto again = list->deleteMessage(1);
        QTRY_COMPARE(service_->heldCount(QStringLiteral("again")), 1);
        service_->on("GET", kMessageListListPath, FakeReply::envelope(1000, messageListMessages({{3, 0}})));
        awaitTask(list->loadMessages());
        service_->release(QStringLiteral("again"));
        awaitTask(std::move(again));
        QCOMPARE(messageListIdsOf(*list), QList<qint64>{3});
        QCOMPARE(lowered.size(), 0);
    }

    // Messages 1 and 3 are unread, so the badge drops by 2 although five messages go. The request
    // names only the phone.
    void deleteAllLowersByTheUnread() {
        auto list = makeList();
        service_->on(
            "GET", kMessageListListPath,
            FakeReply::envelope(1000, messageListMessages({{1, 0}, {2, 1}, {3, 0}, {4, 1}, {5, 1}})));
        awaitTask(list->loadMessages());
        service_->on("POST", MessageList::kDeleteAllPath, FakeReply::envelope(1000));
        QSignalSpy lowered(list.get(), &MessageList::unreadDecreased);
        awaitTask(list->deleteAllMessages());
        QVERIFY(list->messages().isEmpty());
        QCOMPARE(lowered.size(), 1);
        QCOMPARE(lowered[0][0].toInt(), 2);
        QCOMPARE(service_->requestsTo(MessageList::kDeleteAllPath)[0].json(),
                 messageListParsed("{\"phone\":\"13800138000\"}"));
    }

    // The service's deleted_count wins over the local count for both the tip and the badge, and
    // the local count stands in only when it is absent. If the two differ, a line is logged and
    // the list is loaded again. Deleting read messages does not touch the badge.
    void deleteByReadState_data() {
        QTest::addColumn<bool>("unread");
        QTest::addColumn<Json>("data");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<int>("lowered");
        QTest::addColumn<bool>("reloaded");
        // Four unread and two read messages.
        QTest::newRow("unread, counts agree") << true << messageListParsed("{\"deleted_count\":4}")
                                              << QStringLiteral("已删除 4 条未读消息") << 4 << false;
        QTest::newRow("unread, service higher") << true << messageListParsed("{\"deleted_count\":5}")
                                                << QStringLiteral("已删除 5 条未读消息") << 5 << true;
        QTest::newRow("unread, count absent") << true << Json() << QStringLiteral("已删除 4 条未读消息") << 4 << false;
        QTest::newRow("unread, count 0")
            << true << messageListParsed("{\"deleted_count\":0}") << QString() << 0 << true;
        QTest::newRow("read, counts agree") << false << messageListParsed("{\"deleted_count\":2}")
                                            << QStringLiteral("已删除 2 条已读消息") << 0 << false;
    }
    void deleteByReadState() {
        QFETCH(bool, unread);
        QFETCH(Json, data);
        QFETCH(QString, tip);
        QFETCH(int, lowered);
        QFETCH(bool, reloaded);
        auto list = makeList();
        service_->on(
            "GET", kMessageListListPath,
            FakeReply::envelope(1000, messageListMessages({{1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 1}, {6, 0}})));
        awaitTask(list->loadMessages());
        // The count is taken before the deletion and handed to it, as the local figure to hold
        // against the service's answer.
        const int n = list->readStateDeletionCount(unread);
        QCOMPARE(n, unread ? 4 : 2);
        service_->on("POST", MessageList::kDeleteAllPath, FakeReply::envelope(1000, data));
        QSignalSpy tips(list.get(), &MessageList::tipRaised);
        QSignalSpy lowers(list.get(), &MessageList::unreadDecreased);
        log_->clear();
        awaitTask(list->deleteMessagesByReadState(unread, n));
        // The flag is turned round on the way: unread true is sent as is_read 0.
        QCOMPARE(service_->requestsTo(MessageList::kDeleteAllPath)[0].json()["is_read"], Json(unread ? 0 : 1));
        QCOMPARE(tips.size(), tip.isEmpty() ? 0 : 1);
        if (!tip.isEmpty()) QCOMPARE(tips[0][0].toString(), tip);
        QCOMPARE(lowers.size(), lowered > 0 ? 1 : 0);
        if (lowered > 0) QCOMPARE(lowers[0][0].toInt(), lowered);
        // One GET belongs to the first load, and a second appears only when the counts differ.
        // With 5 reported against 4 counted, the expected number is 2.
        QCOMPARE(service_->countOf("GET", kMessageListListPath), reloaded ? 2 : 1);
        QCOMPARE(log_->linesContaining(QStringLiteral("条数不一致")).size(), reloaded ? 1 : 0);
        QVERIFY(!list->isBulkDeleting());
        // After a reload the same six rows come back from the registered reply, so the count can
        // be 0 only in the rows without one.
        if (!reloaded) QCOMPARE(list->readStateDeletionCount(unread), 0);
    }

    // The second call asks for the other read state, which shows that one deletion blocks both
    // kinds. It ends without a request while the first is held, and the flag is up as soon as the
    // first call returns.
    void deletionByReadStateIsSingleFlight() {
        auto list = loadedList();
        service_->on("POST", MessageList::kDeleteAllPath,
                     FakeReply::envelope(1000, messageListParsed("{\"deleted_count\":1}"))
                         .held(QStringLiteral("bulk")));
        auto first = list->deleteMessagesByReadState(true, 1);
        QVERIFY(list->isBulkDeleting());
        awaitTask(list->deleteMessagesByReadState(false, 1));
        QTRY_COMPARE(service_->heldCount(QStringLiteral("bulk")), 1);
        service_->release(QStringLiteral("bulk"));
        awaitTask(std::move(first));
        QCOMPARE(service_->countOf("POST", MessageList::kDeleteAllPath), 1);
        QVERIFY(!list->isBulkDeleting());
        QCOMPARE(messageListIdsOf(*list), QList<qint64>{2});
    }
};

MOSS_TEST(TestMessageList, unit)
#include "test_message_list.moc"
