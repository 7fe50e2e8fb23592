#include "service_harness.h"
#include "service/server/artefacts.h"
#include "service/server/http_server.h"
#include "support/finished_reply.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

// Generated files and their one-time links: written under a generated name, served through the
// real HTTP server (ranges while the link lives, used up by its last byte), refused afterwards,
// swept when their lifetime is over.
class TestServiceArtefacts : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    qint64 user_ = 0;
    QByteArray bytes_;

    Database& db() { return service_->db(); }
    QString dataDir() { return service_->dataDir(); }
    QDateTime now() { return service_->clock().now(); }

    qint64 create(const QString& kind, std::optional<QDateTime> expiresAt) {
        const std::optional<qint64> id = artefacts::create(
            db(), dataDir(),
            {user_, std::nullopt, kind, QStringLiteral("2026年报表.xlsx"), "application/vnd.ms-excel", expiresAt},
            [this](QFile& file) { return file.write(bytes_) == bytes_.size(); });
        return id.value_or(0);
    }

    struct Got {
        int status = 0;
        QByteArray body;
        QByteArray disposition;
    };
    // The links' server, started by the first fetch and stopped by cleanup(). It is never stopped
    // right after a reply: the server's stop can make the write of a last chunk that already went
    // out report a failure, which gives the link back.
    std::optional<Routes> routes_;
    std::optional<HttpServer> server_;

    // One GET of the link. The link is marked used before its last chunk is written, so whatever
    // the transfer did to the link has happened once the whole body has arrived.
    Got fetch(const QString& token, const QByteArray& range = {}) {
        if (!server_) {
            routes_.emplace(service_->context().tokens);
            routes_->get(QStringLiteral("/test/artefact/{id}"), Access::open, [this](Request& request) {
                artefacts::Served served = artefacts::serveLink(db(), dataDir(), request.arg());
                if (!served.reply) refuse(codes::kNotFound, 404);
                return std::move(*served.reply);
            });
            // Room for the last fetch's connection, which may not have been given back yet.
            HttpLimits limits;
            limits.workerThreads = 4;
            server_.emplace(*routes_, limits, [this] { db().releaseThisThread(); });
            QString error;
            if (!server_->start(0, std::nullopt, &error)) {
                server_.reset();
                return {};
            }
        }
        QNetworkAccessManager manager;
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/test/artefact/%2").arg(server_->port()).arg(token)));
        if (!range.isEmpty()) request.setRawHeader("Range", range);
        const std::unique_ptr<QNetworkReply> reply = finishedGet(manager, request);
        return Got{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                   reply->rawHeader("Content-Disposition")};
    }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        user_ = service_->addUser(QStringLiteral("13800000001")).id;
        bytes_ = QByteArray(300 * 1024 + 7, Qt::Uninitialized);
        for (int i = 0; i < bytes_.size(); ++i) bytes_[i] = char(i * 7 + i / 1000);
    }
    void cleanup() {
        if (server_) server_->stop();
        server_.reset();
        routes_.reset();
        service_.reset();
        environment_.reset();
    }

    void writeLinkDownloadOnceThenRefused() {
        const qint64 id = create(QStringLiteral("report_export"), now().addSecs(30 * 60));
        QVERIFY(id > 0);
        const artefacts::Artefact artefact = *artefacts::find(db(), dataDir(), id);
        // A generated name under the folder, never the display name.
        QCOMPARE(QFileInfo(artefact.path).absolutePath(), QDir(dataDir()).filePath(QStringLiteral("artefacts")));
        QVERIFY(!artefact.path.contains(u"报表"));
        QCOMPARE(artefact.size, bytes_.size());

        const QString token = artefacts::issueLink(db(), id, now().addSecs(30 * 60));
        QCOMPARE(token.size(), 64);
        // Only the token's digest is kept.
        QVERIFY(!db().value(QStringLiteral("SELECT 1 FROM artefact_links WHERE token_sha256 = ?"), {token}).isValid());

        // A range short of the end leaves the link usable; so does a cut transfer.
        const Got head = fetch(token, "bytes=0-99");
        QCOMPARE(head.status, 206);
        QCOMPARE(head.body, bytes_.left(100));
        QVERIFY(!artefacts::serveLink(db(), dataDir(), token).problem);

        // A range to the end sends the last byte: the link is used up.
        const Got rest = fetch(token, "bytes=100-");
        QCOMPARE(rest.status, 206);
        QCOMPARE(rest.body, bytes_.mid(100));
        QCOMPARE(artefacts::serveLink(db(), dataDir(), token).problem,
                 std::optional<artefacts::LinkProblem>(artefacts::LinkProblem::usedUp));
        QCOMPARE(fetch(token).status, 404);

        // A fresh link serves the whole file once, named for the downloader.
        const QString second = artefacts::issueLink(db(), id, now().addSecs(30 * 60));
        const Got whole = fetch(second);
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.body, bytes_);
        QVERIFY2(whole.disposition.contains("filename*=UTF-8''2026%E5%B9%B4"), whole.disposition.constData());
        QCOMPARE(artefacts::serveLink(db(), dataDir(), second).problem,
                 std::optional<artefacts::LinkProblem>(artefacts::LinkProblem::usedUp));
        QCOMPARE(fetch(second).status, 404);
        QCOMPARE(artefacts::serveLink(db(), dataDir(), QStringLiteral("0").repeated(64)).problem,
                 std::optional<artefacts::LinkProblem>(artefacts::LinkProblem::unknown));
    }

    void expiredLinksAndFilesAreSwept() {
        const qint64 report = create(QStringLiteral("report_export"), now().addSecs(30 * 60));
        const qint64 backup = create(QStringLiteral("backup"), std::nullopt);
        const QString reportPath = artefacts::find(db(), dataDir(), report)->path;
        const QString backupPath = artefacts::find(db(), dataDir(), backup)->path;
        const QString shortLink = artefacts::issueLink(db(), backup, now().addSecs(60));
        const QString folder = QDir(dataDir()).filePath(QStringLiteral("artefacts"));
        QFile orphan(folder + QStringLiteral("/left_by_a_removed_user"));
        QVERIFY(orphan.open(QIODevice::WriteOnly));
        orphan.close();
        QFile partial(folder + QStringLiteral("/being_written.part"));
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.close();

        // Nothing has expired yet: only the orphan goes; a file being written stays.
        QCOMPARE(artefacts::sweep(db(), dataDir()), 1);
        QVERIFY(QFile::exists(reportPath));
        QVERIFY(QFile::exists(partial.fileName()));

        service_->clock().advance(2 * 60 * 1000);
        QCOMPARE(artefacts::serveLink(db(), dataDir(), shortLink).problem,
                 std::optional<artefacts::LinkProblem>(artefacts::LinkProblem::expired));
        service_->clock().advance(30 * 60 * 1000);
        QCOMPARE(artefacts::sweep(db(), dataDir()), 1);
        QVERIFY(!QFile::exists(reportPath));
        QVERIFY(!artefacts::find(db(), dataDir(), report));
        // A backup lives until it is deleted; its expired link is gone.
        QVERIFY(QFile::exists(backupPath));
        QCOMPARE(artefacts::serveLink(db(), dataDir(), shortLink).problem,
                 std::optional<artefacts::LinkProblem>(artefacts::LinkProblem::unknown));
        // At start, partial files are leftovers of a stop.
        QCOMPARE(artefacts::sweep(db(), dataDir(), true), 1);
        QVERIFY(!QFile::exists(partial.fileName()));
        QVERIFY(QFile::exists(backupPath));
    }

    // A finished file is moved in whole, served by its link and gone from where it was made; a
    // file that is not there gives no artefact and no row.
    void adoptMovesAFinishedFile() {
        const QString finished = QDir(dataDir()).filePath(QStringLiteral("work.zip"));
        QFile out(finished);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes_), bytes_.size());
        out.close();
        const artefacts::NewArtefact info{user_, std::nullopt, QStringLiteral("archive_package"),
                                          QStringLiteral("归档包.zip"), "application/zip", now().addSecs(30 * 60)};
        const std::optional<qint64> id = artefacts::adopt(db(), dataDir(), info, finished);
        QVERIFY(id);
        QVERIFY(!QFile::exists(finished));
        const artefacts::Artefact artefact = *artefacts::find(db(), dataDir(), *id);
        QCOMPARE(QFileInfo(artefact.path).absolutePath(), QDir(dataDir()).filePath(QStringLiteral("artefacts")));
        QCOMPARE(artefact.size, bytes_.size());
        const Got whole = fetch(artefacts::issueLink(db(), *id, now().addSecs(30 * 60)));
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.body, bytes_);

        QVERIFY(!artefacts::adopt(db(), dataDir(), info, finished));
        QCOMPARE(db().value(QStringLiteral("SELECT COUNT(*) FROM artefacts")).toInt(), 1);
    }

    // A writer that fails leaves neither a file nor a row.
    void failedWriteLeavesNothing() {
        const std::optional<qint64> id = artefacts::create(
            db(), dataDir(), {user_, std::nullopt, QStringLiteral("receipt"), QStringLiteral("回执.pdf"), "application/pdf", std::nullopt},
            [](QFile& file) { return file.write("half") == 4 && false; });
        QVERIFY(!id);
        QCOMPARE(db().value(QStringLiteral("SELECT COUNT(*) FROM artefacts")).toInt(), 0);
        QVERIFY(QDir(QDir(dataDir()).filePath(QStringLiteral("artefacts"))).entryList(QDir::Files).isEmpty());
    }
};

MOSS_TEST(TestServiceArtefacts, unit)
#include "test_service_artefacts.moc"
