/*
 * Checks how the avatar cache stores a fetched picture, and how a conversation picks its avatar up
 * from the user info answer. Each test scripts replies on a fake service, awaits the cache or chat
 * call, then reads the cache directory and meta.json straight from disk, so the stored files are
 * checked apart from what the calls return. The tests share the fixture members that init builds
 * and cleanup takes down, and the version numbers they expect start from an empty cache.
 */
#include "base/app_paths.h"
#include "base/json_util.h"
#include "core/ai/chat/ai_conversation.h"
#include "core/app/app_context.h"
#include "core/foundation/session/avatar_local_cache.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Signing in and the scripted user info path must use the same phone, or the chat's request would
// find no matching reply.
const QString kAiAvatarPhone = u"13800000001"_s;
}

// The avatar's stored copy and the chat's avatar, against a scripted service that serves the bytes.
class TestAiAvatar : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    std::optional<LogCapture> log_;

    AvatarLocalCache& cache() { return AvatarLocalCache::instance(); }
    QString url(const QString& name) const { return service_->baseUrl() + u"/mosstally/avatar/"_s + name; }
    // Registers the path alone, while url() puts the service's base address in front of it; both
    // must spell the path alike.
    void serve(const QString& name, const QByteArray& bytes) {
        service_->on("GET", u"/mosstally/avatar/"_s + name, FakeReply::raw(bytes, "image/png"));
    }
    QDir dir() const { return QDir(AvatarLocalCache::instance().directory()); }
    // A missing or unparsable meta.json gives a default Json, so no empty optional is
    // dereferenced.
    Json meta() const {
        QFile file(dir().filePath(u"meta.json"_s));
        return file.open(QIODevice::ReadOnly) ? json::parse(file.readAll()).value_or(Json()) : Json();
    }
    QStringList files() const { return dir().entryList(QDir::Files, QDir::Name); }

private slots:
    // QtTest runs this before each test function. The service must exist before the settings that
    // are built from it, and both before bind().
    void init() {
        environment_.emplace();
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        AppContext::instance().bind();
        log_.emplace(LogLevel::info);
    }
    // Takes the fixture down in reverse: settings_ was built from *service_, so it goes before the
    // service, and the environment goes last.
    void cleanup() {
        log_.reset();
        settings_.reset();
        service_.reset();
        environment_.reset();
    }

    void anEmptyAddressTouchesNothing() {
        QCOMPARE(awaitTask(cache().ensureAvatar(QString())), std::nullopt);
        // Not even the directory may be created for an empty address.
        QVERIFY(!dir().exists());
    }

    void storesVersionsByTheirBytes() {
        serve(u"a.png"_s, "AAAA");
        const std::optional<QString> first = awaitTask(cache().ensureAvatar(url(u"a.png"_s)));
        QCOMPARE(first, std::optional<QString>(dir().filePath(u"avatar_v1"_s)));
        QCOMPARE(meta().at("version"), Json(1));
        // The size is the byte count of the body, 4 for "AAAA".
        QCOMPARE(meta().at("size"), Json(4));
        // The same address again, not forced: no request.
        service_->clearRequests();
        QCOMPARE(awaitTask(cache().ensureAvatar(url(u"a.png"_s))), first);
        QCOMPARE(service_->requests().size(), 0);
        // Forced with the same bytes, even at a new address: the copy stays, the meta follows.
        serve(u"b.png"_s, "AAAA");
        // The second argument forces a fetch. Equal bytes keep avatar_v1 and its number, so a
        // caller holding that path can go on using it.
        QCOMPARE(awaitTask(cache().ensureAvatar(url(u"b.png"_s), true)), first);
        QCOMPARE(meta().at("version"), Json(1));
        QCOMPARE(json::text(meta(), "url"), url(u"b.png"_s));
        // New bytes at version 3: version 4, and every other copy (a stray temporary one too) goes.
        serve(u"c.png"_s, "CCCCCC");
        // A version counts changes of bytes against the current copy. CCCCCC replaces AAAA as
        // version 2, and AAAA then comes back as version 3 although version 1 had the same bytes.
        awaitTask(cache().ensureAvatar(url(u"c.png"_s), true));
        awaitTask(cache().ensureAvatar(url(u"b.png"_s), true));  // v3 (bytes differ from v2)
        QCOMPARE(meta().at("version"), Json(3));
        // Planted before the next store so that its removal can be seen; the 9 in its name must
        // not affect the numbering, which goes on to 4.
        QFile stray(dir().filePath(u"avatar_v9.tmp"_s));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();
        awaitTask(cache().ensureAvatar(url(u"c.png"_s), true));
        QCOMPARE(meta().at("version"), Json(4));
        QCOMPARE(files(), (QStringList{u"avatar_v4"_s, u"meta.json"_s}));
        QCOMPARE(cache().cachedAvatarPath(), std::optional<QString>(dir().filePath(u"avatar_v4"_s)));
    }

    void failedFetchesKeepTheCurrentCopy() {
        serve(u"a.png"_s, "AAAA");
        const std::optional<QString> kept = awaitTask(cache().ensureAvatar(url(u"a.png"_s)));
        // A 404 with an error envelope stands for the failed fetch; the call then answers with the
        // path it already had.
        service_->on("GET", u"/mosstally/avatar/gone.png"_s,
                     FakeReply::envelope(4001, nullptr, QString(), 404));
        QCOMPARE(awaitTask(cache().ensureAvatar(url(u"gone.png"_s), true)), kept);
        // An address off the service's hosts is never fetched.
        service_->clearRequests();
        QCOMPARE(awaitTask(cache().ensureAvatar(u"https://elsewhere.example/a.png"_s, true)), kept);
        QCOMPARE(service_->requests().size(), 0);
        awaitTask(cache().clear());
        QCOMPARE(cache().cachedAvatarPath(), std::nullopt);
        // After clear() there is no copy to fall back on, so the same failure now gives nullopt.
        QCOMPARE(awaitTask(cache().ensureAvatar(url(u"gone.png"_s), true)), std::nullopt);
    }

    void theChatFollowsTheService() {
        signIn(AppContext::instance().loginManager(), kAiAvatarPhone);
        AiConversation chat(AppContext::instance().loginManager());
        QSignalSpy changes(&chat, &AiConversation::avatarChanged);
        serve(u"me.png"_s, "MEME");
        service_->on("GET", u"/mosstally/user/info/"_s + kAiAvatarPhone,
                     FakeReply::envelope(1000, {{"avatar_url", "/mosstally/avatar/me.png"}}));
        awaitTask(chat.fetchAvatarFromServer());
        QCOMPARE(chat.avatarPath(), std::optional<QString>(dir().filePath(u"avatar_v1"_s)));
        // The service answered with a path alone; the chat holds the full address, with the base
        // address in front.
        QCOMPARE(chat.avatarUrl(), url(u"me.png"_s));
        QCOMPARE(changes.size(), 1);
        // Code 1000 without an address: a shown avatar stays.
        service_->on("GET", u"/mosstally/user/info/"_s + kAiAvatarPhone,
                     FakeReply::envelope(1000, Json::object()));
        awaitTask(chat.fetchAvatarFromServer());
        QVERIFY(chat.avatarPath());
        // Still 1: the answer without an address must not emit a second avatarChanged.
        QCOMPARE(changes.size(), 1);
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file; its
// meta-object code is compiled in here.
MOSS_TEST(TestAiAvatar, unit)
#include "test_ai_avatar.moc"
