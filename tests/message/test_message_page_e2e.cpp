/*
 * Runs the message page and MessageList end to end: a test creates messages on a running service,
 * acts through the client classes, then asks the service directly whether it agrees. One service
 * is started for the whole class, and one test restarts it midway, while the client side in bed_
 * is rebuilt around each test. Because the service's data outlives a single test, each test begins
 * by signing in a fresh account. Messages go in through notify, and unreadOnService reads the
 * count past the client, so wrong bookkeeping in the client's list shows up as a mismatch.
 */
#include "core/app/app_context.h"
#include "core/message/message_list.h"
#include "platform/media_player.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "support/video_fixture.h"
#include "ui/message/message_list_view.h"
#include "ui/message/message_page.h"
#include "ui/message/message_video_dialog.h"
#include "ui/ports/acct_pages.h"

#include <QBuffer>
#include <QImage>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Keeps the list's order, so a comparison checks sorting as well as content. A message without an
// id becomes 0, which cannot match an id that notify returned on success.
QList<qint64> messagePageE2eIdsOf(const MessageList& list) {
    QList<qint64> ids;
    for (const MessageItem& m : list.messages()) ids << m.id.value_or(0);
    return ids;
}

}  // namespace

// The message tab and its controller against the real local service over TLS: messages the
// operator console writes (a picture among them) listed, read and deleted one by one, all at once
// and by read state; another user's message refused; two clients of one user working at once; the
// operator routes refused without their token.
class TestMessagePageE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    // Optional so that init can build a new bed for each test and cleanup can destroy it, while
    // the service stays up.
    std::optional<PageTestBed> bed_;
    QTemporaryDir files_;
    // Never reset between tests: the accounts stay on the service, so a reused number would bring
    // back an earlier test's messages.
    int nextPhone_ = 0;

    // A new account, its session stored as the client's; its phone and token.
    std::pair<QString, QString> newSignedInAccount() {
        // Pads the counter to two digits, so the first account is 13500000401 and the twelfth
        // 13500000412.
        const QString phone = QStringLiteral("135000004%1").arg(++nextPhone_, 2, 10, QLatin1Char('0'));
        const ServiceReply login = service_.signInReply(phone);
        const QString token = json::text(login.body, "access_token");
        bed_->signIn(phone, TestSession::ofLoginReply(login.body));
        return {phone, token};
    }
    // Returns the new message's id, or 0 when the service does not answer with code 1000. It
    // reports failure by value because QVERIFY returns from the function it stands in and so only
    // fits void functions. The title and content set here replace any the caller put in extra.
    qint64 notify(const QString& phone, const QString& title, Json extra = Json::object()) {
        extra["title"] = json::str(title);
        extra["content"] = json::str(title + QStringLiteral("，详情见正文。"));
        const ServiceReply reply = awaitTask(service_.postSystemMessage(phone, extra));
        return reply.code() == 1000 ? json::integerOr(reply.data(), "id", 0) : 0;
    }
    // Asks the service itself, not the client's list. A reply without a count gives -1, so a
    // failed request cannot pass for zero unread messages.
    qint64 unreadOnService(const QString& phone, const QString& token) {
        return json::integerOr(
            awaitTask(service_.get(QStringLiteral("/mosstally/message/unread/count/") + phone, token)).data(), "count",
            -1);
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start({.tls = true})), qPrintable(service_.output()));
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    // The order matters: the bed must exist and know the service's address before it is opened and
    // the context is bound.
    void init() {
        bed_.emplace(PageTestBedOptions{.logLevel = LogLevel::info});
        bed_->pointAt(service_);
        QVERIFY(bed_->open());
        // What the splash gate does at a real start: the session's token goes with every request.
        AppContext::instance().bind();
    }
    void cleanup() { bed_.reset(); }

    void operatorMessagesListedReadAndDeleted() {
        // The client's session is the last one signed in.
        const auto [other, otherToken] = newSignedInAccount();
        const auto [phone, token] = newSignedInAccount();
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = files_.filePath(QStringLiteral("bill.png"));
        QVERIFY(image.save(path));
        const ServiceReply media = awaitTask(service_.postOperatorMedia(phone, path));
        QCOMPARE(media.code(), 1000);
        const QString url = json::text(media.data(), "url");
        QVERIFY(url.startsWith(QStringLiteral("https://127.0.0.1:")));

        Json withPicture = Json::object();
        withPicture["images"] = Json::array({json::str(url)});
        const qint64 first = notify(phone, QStringLiteral("账单已生成"), withPicture);
        const qint64 second = notify(phone, QStringLiteral("合规提醒"));
        const qint64 third = notify(phone, QStringLiteral("版本更新"));
        const qint64 fourth = notify(phone, QStringLiteral("安全提示"));
        const qint64 foreign = notify(other, QStringLiteral("别人的"));
        // An id of 0 means that notify failed, so this stops the test before a missing message can
        // confuse the order checks below.
        QVERIFY(first && second && third && fourth && foreign);

        // Collects each amount the page reports through its callback; the whole sequence is
        // checked once the list is empty.
        QList<int> lowered;
        auto* page = new MessagePage(phone, 0, bed_->loginManager(), [&lowered](int n) { lowered << n; });
        bed_->push(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->list().isLoading(), 10000);
        QCOMPARE(messagePageE2eIdsOf(page->list()), (QList<qint64>{fourth, third, second, first}));
        // The picture comes from the service's media route with the session's token.
        auto* images = page->findChild<MessageImageCache*>();
        // The macro evaluates its expression again on each poll, so request is called repeatedly
        // until the picture is loaded.
        QTRY_COMPARE_WITH_TIMEOUT(images->request(url), MessageImageCache::State::loaded, 10000);
        // The size matches the image saved above, which shows that the uploaded picture was really
        // decoded.
        QCOMPARE(images->image(url).size(), QSize(40, 20));

        // The argument is a position, not an id. With the newest message on top, position 3 is
        // first, the oldest; opening it takes the unread count from 4 to 3.
        awaitTask(page->openMessage(3));
        QCOMPARE(lowered, QList<int>{1});
        QCOMPARE(unreadOnService(phone, token), 3);

        // Position 0 is fourth, which was never opened, so deleting it also lowers the unread
        // count, from 3 to 2.
        awaitTask(page->list().deleteMessage(0));
        QCOMPARE(messagePageE2eIdsOf(page->list()), (QList<qint64>{third, second, first}));
        QCOMPARE(unreadOnService(phone, token), 2);

        // Here false selects the read messages and true the unread ones. Only first has been
        // opened, hence 1; the same count is then passed to the deletion.
        const int read = page->list().readStateDeletionCount(false);
        QCOMPARE(read, 1);
        awaitTask(page->list().deleteMessagesByReadState(false, read));
        QCOMPARE(messagePageE2eIdsOf(page->list()), (QList<qint64>{third, second}));
        const int unread = page->list().readStateDeletionCount(true);
        awaitTask(page->list().deleteMessagesByReadState(true, unread));
        QVERIFY(page->list().messages().isEmpty());
        // Opening first gave 1 and deleting the unread fourth gave 1. Deleting the already read
        // first reported nothing, and deleting second and third together gave 2. The sum is 4, one
        // for each message sent.
        QCOMPARE(lowered, (QList<int>{1, 1, 2}));

        notify(phone, QStringLiteral("再来一条"));
        awaitTask(page->list().loadMessages());
        QCOMPARE(page->list().messages().size(), 1);
        awaitTask(page->list().deleteAllMessages());
        QVERIFY(page->list().messages().isEmpty());
        // Loading again shows that the messages are gone from the service and not just from the
        // local list.
        awaitTask(page->list().loadMessages());
        QVERIFY(page->list().messages().isEmpty());
        QCOMPARE(unreadOnService(phone, token), 0);

        // Another user's message and media stay theirs.
        const ServiceReply refused =
            awaitTask(service_.post(QStringLiteral("/mosstally/message/delete"), jsonObject({{"id", foreign}}), token));
        // The token belongs to phone while the message belongs to the other account.
        QCOMPARE(refused.code(), 4001);
        // Only the path of the media URL is used, and it is requested with the other account's
        // token. The service answers 404, as if the file did not exist.
        const ServiceReply notMine = awaitTask(service_.get(QUrl(url).path(), otherToken));
        QCOMPARE(notMine.status, 404);
        // Still 1, so the refused deletion left the other user's message in place and unread.
        QCOMPARE(unreadOnService(other, otherToken), 1);
    }

    void twoClientsOfOneUserEndAlike() {
        const auto [phone, token] = newSignedInAccount();
        for (int i = 0; i < 8; ++i) notify(phone, QStringLiteral("消息%1").arg(i));
        // Two separate lists for the same phone stand in for two devices; neither sees the other's
        // changes until it loads again.
        MessageList a(phone, [] { return true; });
        MessageList b(phone, [] { return true; });
        awaitTask(a.loadMessages());
        awaitTask(b.loadMessages());
        QCOMPARE(a.messages().size(), 8);
        // Both lists were loaded before these calls, so A and B enter the race with different
        // views: A has marked position 0 and B position 1. B's read message is one that its
        // deletion of unread messages should spare.
        awaitTask(a.markAsRead(0));
        awaitTask(b.markAsRead(1));
        // At once: A marks everything read while B deletes the unread ones and then one more.
        auto marking = a.markAllAsRead();
        // Both tasks exist before either is awaited. Awaiting marking first would run the two
        // operations one after the other and test no overlap.
        auto deleting = b.deleteMessagesByReadState(true, b.readStateDeletionCount(true));
        awaitTask(std::move(deleting));
        awaitTask(b.deleteMessage(0));
        awaitTask(std::move(marking));
        awaitTask(a.loadMessages());
        awaitTask(b.loadMessages());
        // Which operation wins is left open, so no fixed result is expected. After reloading, both
        // lists must hold the same ids in the same order and agree with the service on the unread
        // count.
        QCOMPARE(messagePageE2eIdsOf(a), messagePageE2eIdsOf(b));
        QCOMPARE(a.countByReadState(false), b.countByReadState(false));
        // For countByReadState, false stands for unread, the reverse of the flag taken by
        // deleteMessagesByReadState.
        QCOMPARE(unreadOnService(phone, token), qint64(a.countByReadState(false)));
    }

    // A reminder the operator writes for the business ledger opens the reminders screen with the
    // ledger's book type, read from the service's accounting profile.
    void aReminderOpensTheRemindersScreenWithTheBookType() {
        const auto [phone, token] = newSignedInAccount();
        const qint64 ledger =
            service_.queryValue(QStringLiteral("SELECT l.id FROM ledgers l JOIN users u ON u.id = l.user_id WHERE "
                                               "u.phone = ? AND l.name = '个体户'"),
                                {phone})
                .toLongLong();
        // A query that finds no row converts to 0, so this also checks that a new account already
        // has a ledger of that name.
        QVERIFY(ledger > 0);
        // The profile row is written straight into the database, which execWhileStopped does with
        // the service down. The account, its token and the ledger must survive the restart, since
        // all are used afterwards.
        awaitTask(service_.stop());
        QVERIFY(service_.execWhileStopped(
            QStringLiteral("INSERT INTO acct_profiles (ledger_id, book_type, enabled) VALUES (?, 'BASIC', 1)"), {ledger}));
        QVERIFY2(awaitTask(service_.start({.tls = true})), qPrintable(service_.output()));
        // The bed was pointed at the service before the restart, so this is repeated before the
        // page sends any request.
        bed_->pointAt(service_);
        Json reminder = Json::object();
        reminder["biz_type"] = "compliance_reminder";
        reminder["biz_target"] = jsonObject({{"page", "acct_reminders"}, {"ledger_id", ledger}, {"code", "vat_q4"}});
        QVERIFY(notify(phone, QStringLiteral("增值税申报提醒"), reminder));

        auto* page = new MessagePage(phone, 0, bed_->loginManager(), [](int) {});
        bed_->push(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->list().isLoading(), 10000);
        QCOMPARE(page->list().messages().size(), 1);
        QList<std::pair<qint64, QString>> opened;
        AcctPages::acctReminders = [&opened](const QString&, qint64 id, const QString& bookType) -> QWidget* {
            opened.append({id, bookType});
            return new QWidget();
        };
        awaitTask(page->openMessage(0));
        // The screen may open after openMessage has finished, so its arrival is polled for.
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 10000);
        // The message carries the ledger's id but no book type. BASIC stands only in the inserted
        // row, so seeing it here proves the lookup.
        QCOMPARE(opened[0], (std::pair<qint64, QString>{ledger, QStringLiteral("BASIC")}));
        QCOMPARE(unreadOnService(phone, token), 0);
    }

    // An operator message with a picture, a video and its poster: listed with both pictures loaded,
    // and the video fetched from the service and played by the real player.
    void anOperatorVideoPlays() {
        const auto [phone, token] = newSignedInAccount();
        const QString videoPath = files_.filePath(QStringLiteral("sweep.avi"));
        QFile video(videoPath);
        QVERIFY(video.open(QIODevice::WriteOnly));
        video.write(motionJpegAvi(QSize(160, 90), 10, 10));
        // Closing flushes the file, so the upload below reads the complete video.
        video.close();
        QImage poster(320, 180, QImage::Format_RGB32);
        poster.fill(Qt::darkCyan);
        const QString posterPath = files_.filePath(QStringLiteral("poster.png"));
        QVERIFY(poster.save(posterPath));
        const QString videoUrl = json::text(awaitTask(service_.postOperatorMedia(phone, videoPath)).data(), "url");
        const QString posterUrl = json::text(awaitTask(service_.postOperatorMedia(phone, posterPath)).data(), "url");
        QVERIFY(!videoUrl.isEmpty() && !posterUrl.isEmpty());
        Json message = Json::object();
        message["segments"] = Json::array({jsonObject({{"type", "image"}, {"url", json::str(posterUrl)}}),
                                           jsonObject({{"type", "video"},
                                                       {"url", json::str(videoUrl)},
                                                       {"poster_url", json::str(posterUrl)},
                                                       {"title", "演示"},
                                                       {"duration", 1}})});
        QVERIFY(notify(phone, QStringLiteral("视频"), message));

        auto* page = new MessagePage(phone, 0, bed_->loginManager(), [](int) {});
        bed_->push(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->list().isLoading(), 10000);
        auto* images = page->findChild<MessageImageCache*>();
        // The image segment and the video's poster share one URL, so a single request covers both
        // pictures.
        QTRY_COMPARE_WITH_TIMEOUT(images->request(posterUrl), MessageImageCache::State::loaded, 10000);
        // The task is kept and not awaited here, because the checks below need the dialog open; it
        // is awaited after reject closes the dialog.
        auto playing = showMessageVideoDialog(page, videoUrl);
        QTRY_VERIFY(bed_->find<MessageVideoDialog>());
        auto* dialog = bed_->find<MessageVideoDialog>();
        // Waiting for either outcome lets a playback error end the wait early; the next check then
        // tells the two apart.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isReady() || dialog->hasError(), 15000);
        QVERIFY(dialog->isReady());
        QVERIFY(dialog->isPlayingShown());
        // The video is 160 by 90 and the poster 320 by 180, so this size can only come from the
        // video itself.
        QTRY_COMPARE_WITH_TIMEOUT(dialog->player()->videoSize(), QSize(160, 90), 10000);
        dialog->reject();
        awaitTask(std::move(playing));
    }

    // Tries the route with no token, with an ordinary user's token and with a wrong operator
    // token; each must give 403.
    void operatorRoutesNeedTheirToken() {
        const auto [phone, token] = newSignedInAccount();
        const Json body = jsonObject({{"phone", json::str(phone)}, {"title", "t"}, {"content", "c"}});
        const ServiceReply none = awaitTask(service_.post(QStringLiteral("/mosstally/operator/message"), body));
        QCOMPARE(none.status, 403);
        QCOMPARE(none.code(), 2003);
        const ServiceReply user = awaitTask(service_.post(QStringLiteral("/mosstally/operator/message"), body, token));
        QCOMPARE(user.status, 403);
        // The user token is left empty, so the operator header is the only credential being
        // judged.
        const ServiceReply wrong = awaitTask(service_.send(QStringLiteral("/mosstally/operator/message"), QString(),
                                                           {{"X-Operator-Token", QByteArray(64, 'a')},
                                                            {"Content-Type", "application/json"}},
                                                           json::dumpBytes(body)));
        QCOMPARE(wrong.status, 403);
        // The account is new, so 0 shows that none of the three refused requests stored a message.
        QCOMPARE(json::integerOr(awaitTask(service_.get(QStringLiteral("/mosstally/message/unread/count/") + phone, token))
                                     .data(),
                                 "count", -1),
                 0);
        // The service's captured output must not reveal the real operator token, even after
        // refused attempts.
        QVERIFY(!service_.output().contains(service_.operatorToken()));
    }
};

// The moc include that follows is needed because a Q_OBJECT class is defined in this source file;
// without it the class's meta-object code would be missing at link time.
MOSS_GUI_TEST(TestMessagePageE2e, e2e)
#include "test_message_page_e2e.moc"
