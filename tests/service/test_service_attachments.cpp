/*
 * Runs the service as a separate process and checks its attachment endpoints from three sides: the
 * HTTP status and reply code, the rows in its database, and the files in its store folder. Most
 * requests go through small helpers that build a body, wait for the service's coroutine and hand
 * back a ServiceReply; tests that need a half-sent or oversized request write raw bytes to a
 * socket instead. Rows and files pile up from test to test, so refusal checks take a row count and
 * a file list first and compare them afterwards, and helpers number names and request ids to keep
 * them fresh. The tokens got at the start serve the whole run, and the test that restarts the
 * service has to stay at the end.
 */
#include "core/foundation/security/password_hasher.h"
#include "support/await_task.h"
#include "support/failure_wait.h"
#include "support/service_process.h"
#include "support/test_registry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTcpSocket>
#include <QTest>

namespace {

// The limit of one file in this class: small, so that files past it are cheap to send.
constexpr qint64 kServiceAttachmentsMaxUpload = 64 * 1024;
// Added to the upload limit to build bodies that are too long even with the slack the service
// grants for the form around a file.
constexpr qint64 kMiB = 1024 * 1024;
// Written without the leading dashes, which the body builder adds. The bytes of a test part must
// not contain it, or the part would end early.
const QByteArray kServiceAttachmentsBoundary = "test_boundary_5f2a";

// One part of a multipart/form-data body; with a file name it is a file part.
struct ServiceAttachmentsPart {
    // Goes between quotes in the part header without escaping, so it must hold no quote or line
    // break.
    QByteArray name;
    QByteArray value;
    // Unset makes a plain field; a set but empty name would still make a file part with an empty
    // filename.
    std::optional<QByteArray> fileName;
};

// Joins the parts in the order given, which is also their order on the wire. Each one is a
// delimiter line, its headers, a blank line and the raw value; an empty list gives the closing
// delimiter alone.
QByteArray serviceAttachmentsMultipart(const QList<ServiceAttachmentsPart>& parts) {
    QByteArray body;
    for (const ServiceAttachmentsPart& part : parts) {
        body += "--" + kServiceAttachmentsBoundary + "\r\nContent-Disposition: form-data; name=\"" +
                part.name + '"';
        // File parts are declared as application/octet-stream whatever they hold, so a more exact
        // type on download cannot have come from the upload's own header.
        if (part.fileName)
            body += "; filename=\"" + *part.fileName + "\"\r\nContent-Type: application/octet-stream";
        // The first blank line ends the part's headers. The CRLF after the value belongs to the
        // next delimiter and is not counted as part of the file.
        body += "\r\n\r\n" + part.value + "\r\n";
    }
    // The two extra dashes mark the end of the body; a body cut before them is one of the
    // malformed cases below.
    return body + "--" + kServiceAttachmentsBoundary + "--\r\n";
}

// Converts to UTF-8, so Chinese names reach the service as UTF-8 bytes in the value of the part.
ServiceAttachmentsPart textPart(const QByteArray& name, const QString& value) {
    return {name, value.toUtf8(), std::nullopt};
}

// The part is called "file" in each upload here. The file name given in it is separate from the
// "name" field, and the tests expect the attachment to be called by the latter.
ServiceAttachmentsPart filePart(const QByteArray& bytes, const QByteArray& fileName = "upload.bin") {
    return {"file", bytes, fileName};
}

// Uses the boundary above in its initialiser. Both are set up at run time in order of definition,
// so it must stay below the boundary.
const QList<QPair<QByteArray, QByteArray>> kServiceAttachmentsMultipartHeaders = {
    {"Content-Type", "multipart/form-data; boundary=" + kServiceAttachmentsBoundary}};

// Writes `request` on a fresh connection and reads what comes back until the service closes it or
// `limit` passes.
QByteArray serviceAttachmentsExchange(quint16 port, const QByteArray& request,
                                      std::chrono::milliseconds limit) {
    // The socket is local, so the connection is closed on return. A failed connection gives an
    // empty answer, which fails a caller's check on the status line.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000)) return {};
    socket.write(request);
    QByteArray received;
    // Starts after the connection is made, so the wait of up to 5 seconds for connecting does not
    // count against the limit.
    const QDeadlineTimer deadline(limit);
    while (!deadline.hasExpired() && socket.state() != QAbstractSocket::UnconnectedState) {
        // Waiting also pushes out bytes still queued by write(), as no event loop runs here. The
        // floor of 1 ms keeps the time-out positive when the deadline runs out between the loop
        // test and this call.
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        received += socket.readAll();
        // Takes the end of the headers plus a closing brace as a whole JSON reply, so a connection
        // left open does not hold the test until the limit. With nested objects it could stop
        // early, which is enough for callers that look only at the status line.
        if (received.contains("\r\n\r\n") && received.contains("}")) break;
    }
    // Picks up bytes that arrived after the last read in the loop, for instance just before the
    // service closed the connection.
    return received + socket.readAll();
}

// The keys of an attachment record, each with its JSON type.
bool isAttachmentRecord(const Json& row) {
    // Compared as an ordered list: a key that is missing, added or moved makes the check fail. A
    // new field in the service's record has to be added here in the same place.
    const QStringList expected = {QStringLiteral("id"),
                                  QStringLiteral("name"),
                                  QStringLiteral("file_path"),
                                  QStringLiteral("file_size"),
                                  QStringLiteral("created_at"),
                                  QStringLiteral("ref_count"),
                                  QStringLiteral("voucher_ref_count"),
                                  QStringLiteral("register_ref_count")};
    QStringList keys;
    for (auto it = row.begin(); it != row.end(); ++it) keys << QString::fromStdString(it.key());
    // The key comparison comes first and short-circuits, so the lookups by key run only when all
    // eight keys are there.
    return keys == expected && row["id"].is_number_integer() && row["name"].is_string() &&
           row["file_path"].is_string() && row["file_size"].is_number_integer() &&
           row["created_at"].is_string() && row["ref_count"].is_number_integer() &&
           row["voucher_ref_count"].is_number_integer() && row["register_ref_count"].is_number_integer();
}

}  // namespace

// Lets the list of parts be a column in a data-driven test, through addColumn and QFETCH. It
// specialises a Qt template and so has to stand outside the unnamed namespace, and before the
// class that uses it.
Q_DECLARE_METATYPE(QList<ServiceAttachmentsPart>)

// The attachment library of the local service, end to end: multipart uploads to a record and into
// the library, downloads, names unique per user under the name key, references and their counts,
// deletion, other users' ids, the size limit and malformed bodies. One service for the class, with
// a small upload limit.
class TestServiceAttachments : public QObject {
    Q_OBJECT

private:
    // Shared by nearly all tests, so a check on absolute row or file counts would depend on which
    // tests ran before it.
    ServiceProcess service_;
    const QString phone_ = QStringLiteral("13600000021");
    const QString otherPhone_ = QStringLiteral("13600000022");
    // Belongs to the user of phone_; helpers that take no token use this one. It is filled in
    // initTestCase and still used after the restart in the last test.
    QString token_;
    // A second signed-in user, for checking that one user's names and ids have no effect on the
    // other's.
    QString otherToken_;
    // Numbers the client_request_id of each new record, so that no two records are sent under the
    // same id.
    int nextRequestId_ = 0;
    // Numbers the sample names. Names must be unique per user, and a repeated one would be refused
    // with 3712.
    int nextName_ = 0;

    ServiceReply get(const QString& path, const QString& token) {
        return awaitTask(service_.get(path, token));
    }
    ServiceReply post(const QString& path, const Json& body, const QString& token) {
        return awaitTask(service_.post(path, body, token));
    }
    ServiceReply upload(const QString& path, const QList<ServiceAttachmentsPart>& parts,
                        const QString& token) {
        return awaitTask(service_.send(path, token, kServiceAttachmentsMultipartHeaders,
                                       serviceAttachmentsMultipart(parts)));
    }
    // Sends no record id, so the new attachment starts with a ref_count of 0.
    ServiceReply uploadToLibrary(const QString& name, const QByteArray& bytes, const QString& token) {
        return upload(QStringLiteral("/mosstally/attachment/library/upload"),
                      {textPart("name", name), filePart(bytes)}, token);
    }
    // Uploads as the first user and ties the attachment to the record in the same request, so it
    // starts with a ref_count of 1.
    ServiceReply uploadToRecord(qint64 recordId, const QString& name, const QByteArray& bytes) {
        return upload(
            QStringLiteral("/mosstally/attachment/upload"),
            {textPart("record_id", QString::number(recordId)), textPart("name", name), filePart(bytes)},
            token_);
    }
    // The counter goes up before use: the first call gives 附件样本1.pdf, and a call with ".txt" after
    // it gives 附件样本2.txt. The number is shared by all extensions, so even the stems differ.
    QString freshName(const QString& extension = QStringLiteral(".pdf")) {
        return QStringLiteral("附件样本%1").arg(++nextName_) + extension;
    }
    // Gives 0 when the upload has no id in its reply. Most callers do not test for that, so a
    // failed upload shows up as a failure in their next check.
    qint64 newLibraryAttachment() {
        return json::integerOr(uploadToLibrary(freshName(), "%PDF-1.4 sample", token_).data(), "id", 0);
    }

    // Saves a record and returns its id, or 0 if the reply has none. The token and the phone must
    // belong to the same user. referencesAreCounted compares these literal values with what the
    // service sends back, so a change here has to be made there too.
    qint64 newRecord(const QString& token, const QString& phone) {
        const Json body =
            jsonObject({{"phone", json::str(phone)},
                    {"category", "办公"},
                    {"amount", 88.5},
                    {"description", "打印纸"},
                    {"is_expense", true},
                    {"is_posted", false},
                    {"record_date", "2026-03-05"},
                    {"record_time", "09:30"},
                    {"client_request_id", json::str(QStringLiteral("rec-att-%1").arg(++nextRequestId_))},
                    {"ledger", "个体户"}});
        return json::integerOr(post(QStringLiteral("/mosstally/record/save"), body, token).data(), "id", 0);
    }
    qint64 newRecord() { return newRecord(token_, phone_); }

    // Looks the id up in the full list of the first user, since it needs the same view a client
    // gets. A null Json means that the attachment is not in that list, which is how the delete
    // test sees that it is gone.
    Json attachment(qint64 id) {
        const ServiceReply all = get(QStringLiteral("/mosstally/attachment/all"), token_);
        for (const Json& row : all.data()) {
            if (json::integerOr(row, "id", 0) == id) return row;
        }
        return Json();
    }
    // Falls back to -1, so a missing count cannot pass for a real 0.
    qint64 refCount(qint64 id) { return json::integerOr(attachment(id), "ref_count", -1); }
    // The body for both reference and unreference, which take the same two ids.
    Json references(qint64 attachmentId, qint64 recordId) {
        return jsonObject({{"attachment_id", attachmentId}, {"record_id", recordId}});
    }
    // Reads the flag from the database itself, to check that the service keeps it in step when
    // attachments are tied to a record and let go.
    int hasAttachment(qint64 recordId) {
        return service_
            .queryValue(QStringLiteral("SELECT has_attachment FROM records WHERE id = ?"), {recordId})
            .toInt();
    }
    // Counts the rows of all users, so a refused upload by either of them would show.
    int attachmentRows() {
        return service_.queryValue(QStringLiteral("SELECT COUNT(*) FROM attachments")).toInt();
    }
    // Every file in the store, half-written ones included.
    QStringList storedFiles() const {
        // Lists plain files only, sorted by name as QDir does by default, so two lists can be
        // compared directly. A folder that does not exist gives an empty list.
        return QDir(QDir(service_.dataDir()).filePath(QStringLiteral("attachments"))).entryList(QDir::Files);
    }
    // For the tests that open their own socket. Read from the base URL on each call and not kept.
    quint16 port() const { return quint16(QUrl(service_.baseUrl()).port()); }

    // Used for the first start and for the restart, so that the limit of 65536 bytes holds for
    // both.
    QCoro::Task<bool> startService() {
        return service_.start({.arguments = {QStringLiteral("--max-upload-bytes"),
                                             QString::number(kServiceAttachmentsMaxUpload)}});
    }

private slots:
    void initTestCase() {
        // On failure the message is what the service printed.
        QVERIFY2(awaitTask(startService()), qPrintable(service_.output()));
        const QString password = hashPasswordForApi(QStringLiteral("Abcdefg1!"));
        token_ = json::text(awaitTask(service_.registerAndSignIn(phone_, password)).body, "access_token");
        otherToken_ =
            json::text(awaitTask(service_.registerAndSignIn(otherPhone_, password)).body, "access_token");
        // Stops here when signing in failed: Qt Test runs no test functions after a failed
        // initTestCase, which saves a long row of misleading 401 failures.
        QVERIFY(!token_.isEmpty());
        QVERIFY(!otherToken_.isEmpty());
    }

    void cleanupTestCase() { awaitTask(service_.stop()); }

    void uploadToARecordListAndDownload() {
        const qint64 recordId = newRecord();
        // 9 bytes of header and 3000 of filling, so file_size must come back as 3009.
        const QByteArray bytes = QByteArray("%PDF-1.4\n") + QByteArray(3000, 'x');
        const ServiceReply reply = uploadToRecord(recordId, QStringLiteral("三月 发票.pdf"), bytes);
        QCOMPARE(reply.code(), 1000);
        QVERIFY(isAttachmentRecord(reply.data()));
        const qint64 id = json::integerOr(reply.data(), "id", 0);
        QVERIFY(id > 0);
        QCOMPARE(json::text(reply.data(), "name"), QStringLiteral("三月 发票.pdf"));
        QCOMPARE(json::text(reply.data(), "file_path"),
                 QStringLiteral("/mosstally/attachment/file/%1").arg(id));
        QCOMPARE(reply.data()["file_size"], Json(bytes.size()));
        // The upload itself counts as the record's reference; no separate call to reference is
        // made.
        QCOMPARE(reply.data()["ref_count"], Json(1));
        QCOMPARE(reply.data()["voucher_ref_count"], Json(0));
        QCOMPARE(hasAttachment(recordId), 1);

        const ServiceReply list = get(QStringLiteral("/mosstally/attachment/list/%1").arg(recordId), token_);
        QCOMPARE(list.code(), 1000);
        QCOMPARE(list.data().size(), size_t(1));
        QVERIFY(isAttachmentRecord(list.data()[0]));
        // The whole record must be the same in the list as in the upload's reply, the creation
        // time and the counts included.
        QCOMPARE(list.data()[0], reply.data());
        QVERIFY(isAttachmentRecord(attachment(id)));

        // Stored under a generated name, never under the client's.
        QVERIFY(!storedFiles().isEmpty());
        // A dot would mean that the client's extension was kept, or that a half-written file
        // ending in .part was left behind.
        for (const QString& file : storedFiles()) QVERIFY2(!file.contains(u'.'), qPrintable(file));

        // Uses file_path from the reply as the request path, so the link given to clients is
        // itself tested.
        const ServiceReply download = get(json::text(reply.data(), "file_path"), token_);
        QCOMPARE(download.status, 200);
        QCOMPARE(download.raw, bytes);
        // The part was sent as application/octet-stream, so the service works the type out for
        // itself.
        QCOMPARE(download.contentType, QByteArray("application/pdf"));
    }

    // The rows are ranges over the ten bytes 0123456789. Both ends are inclusive and count from 0,
    // so 2-5 is four bytes. An empty contentRange means that the header must be absent.
    void downloadsTakeOneRange_data() {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::newRow("middle") << QByteArray("bytes=2-5") << 206 << QByteArray("2345")
                                << QByteArray("bytes 2-5/10");
        QTest::newRow("to the end") << QByteArray("bytes=7-") << 206 << QByteArray("789")
                                    << QByteArray("bytes 7-9/10");
        // Without a start the number is a length from the end: 10 - 2 = 8, so bytes 8 to 9 are
        // sent.
        QTest::newRow("last bytes") << QByteArray("bytes=-2") << 206 << QByteArray("89")
                                    << QByteArray("bytes 8-9/10");
        // Only the end is cut, from 99 to the last index 9. A start past the end is refused
        // instead, as in the 416 rows.
        QTest::newRow("past the end is cut")
            << QByteArray("bytes=8-99") << 206 << QByteArray("89") << QByteArray("bytes 8-9/10");
        // Several ranges, and a range that cannot be read, are both answered as if no Range header
        // had been sent: status 200 and the whole file.
        QTest::newRow("several ranges: all")
            << QByteArray("bytes=0-1,4-5") << 200 << QByteArray("0123456789") << QByteArray();
        QTest::newRow("malformed: all")
            << QByteArray("bytes=x-3") << 200 << QByteArray("0123456789") << QByteArray();
        QTest::newRow("wholly past the end")
            << QByteArray("bytes=10-") << 416 << QByteArray() << QByteArray("bytes */10");
        // Numbers past 18 digits are still numbers: far past the end of any file.
        QTest::newRow("start of 19 digits")
            << QByteArray("bytes=1000000000000000000-") << 416 << QByteArray() << QByteArray("bytes */10");
        // Neither number fits in 64 bits. An overflow that wrapped round or turned to 0 would show
        // up as a 206 or a 200.
        QTest::newRow("start of 30 digits")
            << QByteArray("bytes=999999999999999999999999999999-9999999999999999999999999999999") << 416
            << QByteArray() << QByteArray("bytes */10");
        // The same size of number as an end is simply cut to 9, so bytes 7 to 9 are sent.
        QTest::newRow("end of 30 digits") << QByteArray("bytes=7-999999999999999999999999999999") << 206
                                          << QByteArray("789") << QByteArray("bytes 7-9/10");
        // More than 18 digits, yet the value is 2: a check on the count of digits alone would
        // wrongly refuse it.
        QTest::newRow("leading zeros") << QByteArray("bytes=00000000000000000000002-5") << 206
                                       << QByteArray("2345") << QByteArray("bytes 2-5/10");
    }
    void downloadsTakeOneRange() {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentRange);
        // The function runs once per row, so the file is uploaded by the first row and shared by
        // the rest. If that upload fails, the id stays 0 and the next row tries again.
        static qint64 id = 0;
        if (id == 0)
            id = json::integerOr(
                uploadToLibrary(freshName(QStringLiteral(".txt")), "0123456789", token_).data(), "id", 0);
        QVERIFY(id > 0);
        const ServiceReply reply = awaitTask(service_.send(
            QStringLiteral("/mosstally/attachment/file/%1").arg(id), token_, {{"Range", range}}));
        QCOMPARE(reply.status, status);
        // For 416 the row's empty body is only a placeholder, and what the service sends with that
        // status is left unchecked.
        if (status != 416) QCOMPARE(reply.raw, body);
        // Stays empty when the header is missing, which matches the rows answered with the whole
        // file. Header names are compared without case, as HTTP requires.
        QByteArray sentRange;
        for (const auto& [name, value] : reply.headers) {
            if (name.compare("Content-Range", Qt::CaseInsensitive) == 0) sentRange = value;
        }
        QCOMPARE(sentRange, contentRange);
    }

    void libraryUploadAnswersTheNewId() {
        const ServiceReply reply =
            uploadToLibrary(QStringLiteral("收据.png"), "\x89PNG\r\n\x1a\n....", token_);
        QCOMPARE(reply.code(), 1000);
        QVERIFY(isAttachmentRecord(reply.data()));
        const qint64 id = json::integerOr(reply.data(), "id", 0);
        QVERIFY(id > 0);
        // Nothing refers to the file yet, in contrast to the 1 after an upload to a record.
        QCOMPARE(reply.data()["ref_count"], Json(0));
        QCOMPARE(json::text(attachment(id), "name"), QStringLiteral("收据.png"));
        QCOMPARE(get(json::text(reply.data(), "file_path"), token_).contentType, QByteArray("image/png"));
    }

    // Names clash under the name key: case, runs of blanks and full-width blanks do not tell
    // two names apart. A refused upload keeps nothing.
    void clashingNamesAreRefused_data() {
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("clashing");
        QTest::newRow("case") << QStringLiteral("发票甲.JPG") << QStringLiteral("发票甲.jpg");
        // Covers three differences at once: case, a full-width blank (U+3000) for a plain one, and
        // blanks at both ends. The two names still have to give the same key.
        QTest::newRow("full-width blank")
            << QStringLiteral("Invoice 2024.PDF") << QStringLiteral("  invoice\u30002024.pdf ");
        // Two blanks stand against one, and a no-break blank (U+00A0) against a plain one.
        QTest::newRow("run of blanks")
            << QStringLiteral("水 电 费.pdf") << QStringLiteral("水  电\u00A0费.pdf");
    }
    void clashingNamesAreRefused() {
        QFETCH(QString, taken);
        QFETCH(QString, clashing);
        // The first name must be accepted, so the names in the rows must not be used by this user
        // in other tests.
        QCOMPARE(uploadToLibrary(taken, "%PDF-1", token_).code(), 1000);
        const int rows = attachmentRows();
        const QStringList files = storedFiles();

        QCOMPARE(uploadToLibrary(clashing, "%PDF-2", token_).code(), 3712);
        // The record is new and valid, so only the name can be the reason for the refusal. The
        // clash is with a library file, which shows that both upload paths share one set of names.
        QCOMPARE(uploadToRecord(newRecord(), clashing, "%PDF-3").code(), 3712);
        QCOMPARE(attachmentRows(), rows);
        QCOMPARE(storedFiles(), files);
        // Another user's library is another namespace.
        QCOMPARE(uploadToLibrary(clashing, "%PDF-4", otherToken_).code(), 1000);
    }

    void renameKeepsNamesUnique() {
        const qint64 first = newLibraryAttachment();
        const qint64 second = newLibraryAttachment();
        const QString firstName = json::text(attachment(first), "name");
        const QString secondName = json::text(attachment(second), "name");
        const auto rename = [this](qint64 id, const QString& name) {
            return post(QStringLiteral("/mosstally/attachment/rename"),
                        jsonObject({{"id", id}, {"name", json::str(name)}}), token_)
                .code();
        };
        // Chinese characters have no case, so toUpper() changes only .pdf to .PDF: the new name
        // differs from the first one in case alone.
        QCOMPARE(rename(second, firstName.toUpper()), 3712);
        // A refused rename must leave the old name in place.
        QCOMPARE(json::text(attachment(second), "name"), secondName);
        // Its own name in another case is no clash.
        QCOMPARE(rename(first, firstName.toUpper() + QStringLiteral(" ")), 1000);
        // The blank added at the end is trimmed before saving, while the new case is kept as sent.
        QCOMPARE(json::text(attachment(first), "name"), firstName.toUpper());
        QCOMPARE(rename(second, QStringLiteral("九月房租发票")), 1000);
        QCOMPARE(json::text(attachment(second), "name"), QStringLiteral("九月房租发票"));
        // Nothing is left of the name after trimming, so it is refused as a bad argument and not
        // as a clash.
        QCOMPARE(rename(second, QStringLiteral("   ")), 2003);
        // Relies on no attachment reaching the id 999999 during a run; the other tests use the
        // number in the same way.
        QCOMPARE(rename(999999, QStringLiteral("无此附件")), 3704);
        // The id is a string here, not a number. The call is written out because the lambda gives
        // only the code, and the status matters too.
        const ServiceReply mistyped = post(QStringLiteral("/mosstally/attachment/rename"),
                                           jsonObject({{"id", "12"}, {"name", "x"}}), token_);
        QCOMPARE(mistyped.status, 400);
        QCOMPARE(mistyped.code(), 2003);
    }

    void referencesAreCounted() {
        const qint64 id = newLibraryAttachment();
        const qint64 a = newRecord();
        const qint64 b = newRecord();
        const auto call = [this](const char* action, qint64 attachmentId, qint64 recordId) {
            return post(QStringLiteral("/mosstally/attachment/") + QLatin1String(action),
                        references(attachmentId, recordId), token_)
                .code();
        };
        QCOMPARE(refCount(id), 0);
        QCOMPARE(call("reference", id, a), 1000);
        QCOMPARE(refCount(id), 1);
        QCOMPARE(hasAttachment(a), 1);
        // The same record cannot hold an attachment twice. The count of 2 further down shows that
        // this call added nothing.
        QCOMPARE(call("reference", id, a), 3710);
        QCOMPARE(call("reference", id, b), 1000);
        QCOMPARE(refCount(id), 2);
        // The count in a record's list covers all records that hold the attachment, not just the
        // one asked for, hence 2.
        QCOMPARE(
            json::integerOr(get(QStringLiteral("/mosstally/attachment/list/%1").arg(a), token_).data()[0],
                            "ref_count", 0),
            2);

        const ServiceReply refs = get(QStringLiteral("/mosstally/attachment/refs/%1").arg(id), token_);
        QCOMPARE(refs.code(), 1000);
        QCOMPARE(refs.data().size(), size_t(2));
        // Both records were made by newRecord() with the same values, so the check does not depend
        // on which of them comes first.
        const Json& record = refs.data()[0];
        QCOMPARE(record["category"], Json("办公"));
        QCOMPARE(record["amount"], Json(88.5));
        QCOMPARE(record["description"], Json("打印纸"));
        QCOMPARE(record["is_expense"], Json(true));
        QCOMPARE(record["is_posted"], Json(false));
        QCOMPARE(record["ledger"], Json("个体户"));
        QCOMPARE(record["record_date"], Json("2026-03-05"));
        QCOMPARE(record["record_time"], Json("09:30"));
        QVERIFY(record["id"].is_number_integer());

        QCOMPARE(call("unreference", id, a), 1000);
        QCOMPARE(refCount(id), 1);
        // This was the only attachment of the record, so its flag goes back to 0.
        QCOMPARE(hasAttachment(a), 0);
        // One reference is left at this point, yet the answer is 3708 for a record that does not
        // hold the attachment, not 3709 for the last holder.
        QCOMPARE(call("unreference", id, a), 3708);
        // The last holder deletes instead.
        QCOMPARE(call("unreference", id, b), 3709);
        // The refused call must not have taken the last reference away.
        QCOMPARE(refCount(id), 1);
        // The two codes tell which id was not found: 3704 for the attachment, 4001 for the record.
        // The two reads below follow the same rule.
        QCOMPARE(call("reference", 999999, a), 3704);
        QCOMPARE(call("reference", id, 999999), 4001);
        QCOMPARE(get(QStringLiteral("/mosstally/attachment/refs/999999"), token_).code(), 3704);
        QCOMPARE(get(QStringLiteral("/mosstally/attachment/list/999999"), token_).code(), 4001);
    }

    void deleteRefusedWhileOthersHoldIt() {
        const qint64 id = newLibraryAttachment();
        const qint64 a = newRecord();
        const qint64 b = newRecord();
        QCOMPARE(post(QStringLiteral("/mosstally/attachment/reference"), references(id, a), token_).code(),
                 1000);
        QCOMPARE(post(QStringLiteral("/mosstally/attachment/reference"), references(id, b), token_).code(),
                 1000);
        const auto remove = [this](qint64 attachmentId) {
            return post(QStringLiteral("/mosstally/attachment/delete"), jsonObject({{"id", attachmentId}}),
                        token_)
                .code();
        };
        const QStringList files = storedFiles();
        // Two records hold the attachment, so the delete is refused, and the file list must stay
        // the same.
        QCOMPARE(remove(id), 3707);
        QCOMPARE(storedFiles(), files);
        QCOMPARE(post(QStringLiteral("/mosstally/attachment/unreference"), references(id, b), token_).code(),
                 1000);
        // One record left: the record's own delete takes the attachment and its file.
        QCOMPARE(remove(id), 1000);
        // A null here means that the id is gone from the user's list.
        QCOMPARE(attachment(id), Json());
        // One attachment has one file in the store, so exactly one must go.
        QCOMPARE(storedFiles().size(), files.size() - 1);
        QCOMPARE(hasAttachment(a), 0);
        // The record still exists, so its list is an empty array and not the null that an unknown
        // record gives.
        QCOMPARE(get(QStringLiteral("/mosstally/attachment/list/%1").arg(a), token_).data(), Json::array());
        QCOMPARE(remove(id), 3704);
    }

    void anotherUsersIdsAreNotFound() {
        const qint64 record = newRecord();
        const ServiceReply mine = uploadToRecord(record, freshName(), "%PDF-mine");
        const qint64 id = json::integerOr(mine.data(), "id", 0);
        QVERIFY(id > 0);
        const qint64 otherRecord = newRecord(otherToken_, otherPhone_);
        QVERIFY(otherRecord > 0);
        const QString filePath = json::text(mine.data(), "file_path");

        // An empty token stands for a client that has not signed in.
        const ServiceReply anonymous = get(filePath, QString());
        QCOMPARE(anonymous.status, 401);
        QVERIFY(!anonymous.raw.contains("%PDF-mine"));
        const ServiceReply download = get(filePath, otherToken_);
        QCOMPARE(download.status, 404);
        // The download answers 404 with code 4001, while the calls that take the attachment's id
        // answer 3704 below.
        QCOMPARE(download.code(), 4001);
        QVERIFY(!download.raw.contains("%PDF-mine"));
        const ServiceReply theirs = get(QStringLiteral("/mosstally/attachment/all"), otherToken_);
        QCOMPARE(theirs.code(), 1000);
        for (const Json& row : theirs.data()) QVERIFY(json::integerOr(row, "id", 0) != id);
        const ServiceReply list =
            get(QStringLiteral("/mosstally/attachment/list/%1").arg(record), otherToken_);
        QCOMPARE(list.code(), 4001);
        // A refused list or refs call must carry null data, so nothing of the record or the
        // attachment leaks along with the error code.
        QCOMPARE(list.data(), Json());
        const ServiceReply refs = get(QStringLiteral("/mosstally/attachment/refs/%1").arg(id), otherToken_);
        QCOMPARE(refs.code(), 3704);
        QCOMPARE(refs.data(), Json());

        const auto otherPost = [this](const char* action, const Json& body) {
            return post(QStringLiteral("/mosstally/attachment/") + QLatin1String(action), body, otherToken_)
                .code();
        };
        // These calls give the codes that unknown ids get elsewhere, so the second user cannot
        // tell that the ids exist.
        QCOMPARE(otherPost("rename", jsonObject({{"id", id}, {"name", "偷改"}})), 3704);
        QCOMPARE(otherPost("delete", jsonObject({{"id", id}})), 3704);
        // The record belongs to the caller, so only the attachment's id can cause the refusal. The
        // call with theirId below turns this round: their attachment, my record, and so 4001.
        QCOMPARE(otherPost("reference", references(id, otherRecord)), 3704);
        QCOMPARE(otherPost("unreference", references(id, record)), 3704);
        // Their own attachment to my record.
        const qint64 theirId =
            json::integerOr(uploadToLibrary(freshName(), "%PDF-theirs", otherToken_).data(), "id", 0);
        QCOMPARE(otherPost("reference", references(theirId, record)), 4001);
        QCOMPARE(upload(QStringLiteral("/mosstally/attachment/upload"),
                        {textPart("record_id", QString::number(record)), textPart("name", freshName()),
                         filePart("%PDF-x")},
                        otherToken_)
                     .code(),
                 4001);
        // After all the refused calls the attachment must still have its name and the one
        // reference from its upload.
        QCOMPARE(json::text(attachment(id), "name"), json::text(mine.data(), "name"));
        QCOMPARE(refCount(id), 1);
    }

    // In SQL LIKE, % and _ are wildcards and would match far more names. Each row holds only if no
    // other name of this user contains its keyword, so new sample names must keep clear of these
    // signs.
    void keywordMatchesNamesLiterally_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("percent") << QStringLiteral("%") << QStringList{QStringLiteral("关键字50%折扣.txt")};
        QTest::newRow("underscore") << QStringLiteral("_") << QStringList{QStringLiteral("关键字a_b.txt")};
        // The blanks around the keyword are dropped. The order counts too: 关键字axb.txt was uploaded
        // after 关键字a_b.txt and is expected first.
        QTest::newRow("trimmed") << QStringLiteral("  关键字a  ")
                                 << QStringList{QStringLiteral("关键字axb.txt"),
                                                QStringLiteral("关键字a_b.txt")};
    }
    void keywordMatchesNamesLiterally() {
        // The files are uploaded for the first row only. A second round would be refused with
        // 3712, as the names are then taken.
        static bool uploaded = false;
        if (!uploaded) {
            for (const char* name : {"关键字a_b.txt", "关键字axb.txt", "关键字50%折扣.txt"})
                QCOMPARE(uploadToLibrary(QString::fromUtf8(name), "text", token_).code(), 1000);
            uploaded = true;
        }
        QFETCH(QString, keyword);
        QFETCH(QStringList, expected);
        // Encoding is needed for the keyword itself: a bare % in a URL starts an escape, so it is
        // sent as %25.
        const ServiceReply reply = get(QStringLiteral("/mosstally/attachment/all?keyword=") +
                                           QString::fromLatin1(QUrl::toPercentEncoding(keyword)),
                                       token_);
        QCOMPARE(reply.code(), 1000);
        QStringList names;
        for (const Json& row : reply.data()) names << json::text(row, "name");
        QCOMPARE(names, expected);
    }

    // A file past the limit is refused and leaves nothing; one at the limit is kept.
    void fileOverTheLimitKeepsNothing() {
        const int rows = attachmentRows();
        const QStringList files = storedFiles();
        // 65537 bytes, one over the limit. With the form around it the body is still within the
        // slack, so it is read and refused by code 3702 under status 200, not by a 413.
        const ServiceReply over = uploadToLibrary(freshName(QStringLiteral(".bin")),
                                                  QByteArray(kServiceAttachmentsMaxUpload + 1, 'a'), token_);
        QCOMPARE(over.status, 200);
        QCOMPARE(over.code(), 3702);
        QCOMPARE(attachmentRows(), rows);
        QCOMPARE(storedFiles(), files);

        const ServiceReply atLimit = uploadToLibrary(freshName(QStringLiteral(".bin")),
                                                     QByteArray(kServiceAttachmentsMaxUpload, 'a'), token_);
        // Exactly 65536 bytes are still allowed, so the limit is inclusive.
        QCOMPARE(atLimit.code(), 1000);
        QCOMPARE(atLimit.data()["file_size"], Json(kServiceAttachmentsMaxUpload));
    }

    // A declared length more than 1 MiB past the limit is refused before a byte of the body is
    // sent; one within the slack is read (and the file refused by its size).
    void declaredLengthFarOverTheLimitIsRefusedUnread() {
        // The declared length is 65536 + 1048576 + 1 = 1114113, one byte over limit and slack.
        // Only the headers are sent, so the 413 can rest on nothing but that number.
        const QByteArray head =
            "POST /mosstally/attachment/library/upload HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Authorization: Bearer " +
            token_.toUtf8() +
            "\r\nContent-Type: multipart/form-data; boundary=" + kServiceAttachmentsBoundary +
            "\r\nContent-Length: " + QByteArray::number(kServiceAttachmentsMaxUpload + kMiB + 1) + "\r\n\r\n";
        const QByteArray answer = serviceAttachmentsExchange(port(), head, moss::testing::kFailureWait);
        QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.constData());
        // No upload may have been started on disk, so no half-written .part file may be there.
        QVERIFY(storedFiles().filter(QStringLiteral(".part")).isEmpty());
    }

    // A body without a declared length is bounded while it is read.
    void chunkedBodyFarOverTheLimitIsCutOff() {
        // The file alone is 65536 + 1048576 + 4096 = 1118208 bytes, so the bound is passed before
        // the form around it is counted.
        const QByteArray body = serviceAttachmentsMultipart(
            {textPart("name", QStringLiteral("分块.bin")),
             filePart(QByteArray(kServiceAttachmentsMaxUpload + kMiB + 4096, 'c'))});
        QByteArray request =
            "POST /mosstally/attachment/library/upload HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Authorization: Bearer " +
            token_.toUtf8() +
            "\r\nContent-Type: multipart/form-data; boundary=" + kServiceAttachmentsBoundary +
            "\r\nTransfer-Encoding: chunked\r\n\r\n";
        // Each chunk is its length in hex, a line break, the data and another line break. 8192
        // bytes are sent as 2000; mid() shortens the last chunk to what is left.
        for (qsizetype at = 0; at < body.size(); at += 8192) {
            const QByteArray chunk = body.mid(at, 8192);
            request += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        }
        // The chunk of length 0 ends the body. The request is therefore well formed, and its size
        // is the only ground for refusing it.
        request += "0\r\n\r\n";
        const int rows = attachmentRows();
        const QStringList files = storedFiles();
        const QByteArray answer = serviceAttachmentsExchange(port(), request, moss::testing::kFailureWait);
        QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.left(200).constData());
        QCOMPARE(attachmentRows(), rows);
        QCOMPARE(storedFiles(), files);
    }

    // A body that stops coming is cut off at the request time-out and leaves nothing behind, the
    // half-written file included. A service of its own with a short time-out.
    void stalledUploadLeavesNothing() {
        // The short time-out would put the other tests at risk, so it is kept out of the shared
        // service. The data is separate too: phone_ can be registered again, and the table starts
        // empty.
        ServiceProcess quick;
        QVERIFY2(awaitTask(quick.start(
                     {.arguments = {QStringLiteral("--request-timeout-ms"), QStringLiteral("600")}})),
                 qPrintable(quick.output()));
        const QString token = json::text(
            awaitTask(quick.registerAndSignIn(phone_, hashPasswordForApi(QStringLiteral("Abcdefg1!")))).body,
            "access_token");
        const QByteArray body = serviceAttachmentsMultipart(
            {textPart("name", QStringLiteral("半截.bin")), filePart(QByteArray(40000, 'h'))});
        // Declares the full length but sends half of the body. The form around the 40000 bytes is
        // small, so the cut falls inside the file and the service is left waiting in the middle of
        // it.
        const QByteArray request =
            "POST /mosstally/attachment/library/upload HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Authorization: Bearer " +
            token.toUtf8() +
            "\r\nContent-Type: multipart/form-data; boundary=" + kServiceAttachmentsBoundary +
            "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
            body.left(body.size() / 2);
        // The answer is ignored; the call is there to keep the connection open until the service
        // replies, closes it or the limit passes. Closing it at once would test a lost client and
        // not a time-out.
        serviceAttachmentsExchange(quint16(QUrl(quick.baseUrl()).port()), request,
                                   moss::testing::kFailureWait);
        const QDir folder(QDir(quick.dataDir()).filePath(QStringLiteral("attachments")));
        // Polls, because the half-written file may be removed a little after the connection has
        // ended.
        QTRY_VERIFY(folder.entryList(QDir::Files).isEmpty());
        QCOMPARE(quick.queryValue(QStringLiteral("SELECT COUNT(*) FROM attachments")).toInt(), 0);
        awaitTask(quick.stop());
    }

    void malformedBodiesAreRefused_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        const QByteArray multipartType = "multipart/form-data; boundary=" + kServiceAttachmentsBoundary;
        const QByteArray whole =
            serviceAttachmentsMultipart({textPart("name", QStringLiteral("坏.pdf")), filePart("%PDF-bad")});
        QTest::newRow("garbage") << multipartType << QByteArray("this is no multipart body");
        // Keeps the body up to %PDF, 4 bytes into the file's content, so neither the rest of the
        // file nor the closing boundary follows.
        QTest::newRow("cut before the closing boundary")
            << multipartType << whole.left(whole.indexOf("%PDF-bad") + 4);
        // The body is whole, but the header names a boundary that never occurs in it. In the next
        // row the header names none at all.
        QTest::newRow("other boundary") << QByteArray("multipart/form-data; boundary=elsewhere") << whole;
        QTest::newRow("no boundary") << QByteArray("multipart/form-data") << whole;
        QTest::newRow("JSON") << QByteArray("application/json") << QByteArray(R"({"name":"坏.pdf"})");
        QTest::newRow("empty") << multipartType << QByteArray();
    }
    void malformedBodiesAreRefused() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        const int rows = attachmentRows();
        const QStringList files = storedFiles();
        const ServiceReply reply =
            awaitTask(service_.send(QStringLiteral("/mosstally/attachment/library/upload"), token_,
                                    {{"Content-Type", contentType}}, body));
        // All rows give the same status and code: a body that cannot be read as a form is told
        // apart from a form with bad fields, which gives 2003 or another code below.
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.code(), 2002);
        QCOMPARE(attachmentRows(), rows);
        QCOMPARE(storedFiles(), files);
    }

    // The status separates two kinds of refusal. A field that is missing or is not a number gives
    // 400; fields that can be read but hold a value the service refuses give 200 with an error
    // code.
    void incompleteUploadsAreRefused_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<ServiceAttachmentsPart>>("parts");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        const QString library = QStringLiteral("/mosstally/attachment/library/upload");
        const QString record = QStringLiteral("/mosstally/attachment/upload");
        QTest::newRow("no file") << library
                                 << QList<ServiceAttachmentsPart>{textPart("name",
                                                                           QStringLiteral("无文件.pdf"))}
                                 << 400 << 2003;
        QTest::newRow("no name") << library << QList<ServiceAttachmentsPart>{filePart("%PDF")} << 400 << 2003;
        // The field is there, so the status is 200, but only blanks are in it, a full-width one
        // included, and nothing is left after trimming.
        QTest::newRow("blank name") << library
                                    << QList<ServiceAttachmentsPart>{textPart("name",
                                                                              QStringLiteral(" \u3000 ")),
                                                                     filePart("%PDF")}
                                    << 200 << 2003;
        QTest::newRow("no record id")
            << record
            << QList<ServiceAttachmentsPart>{textPart("name", QStringLiteral("无记录.pdf")), filePart("%PDF")}
            << 400 << 2003;
        // The digits at the front must not be taken as record 12; the whole text has to be a
        // number.
        QTest::newRow("record id not a number")
            << record
            << QList<ServiceAttachmentsPart>{textPart("record_id", QStringLiteral("12a")),
                                             textPart("name", QStringLiteral("x.pdf")), filePart("%PDF")}
            << 400 << 2003;
        QTest::newRow("unknown record")
            << record
            << QList<ServiceAttachmentsPart>{textPart("record_id", QStringLiteral("999999")),
                                             textPart("name", QStringLiteral("x.pdf")), filePart("%PDF")}
            << 200 << 4001;
        // The form is complete and well formed, so what is refused here is the kind of file, with
        // a code of its own.
        QTest::newRow("a program") << library
                                   << QList<ServiceAttachmentsPart>{textPart("name",
                                                                             QStringLiteral("setup.exe")),
                                                                    filePart("MZ\x90\x00")}
                                   << 200 << 3703;
    }
    void incompleteUploadsAreRefused() {
        QFETCH(QString, path);
        QFETCH(QList<ServiceAttachmentsPart>, parts);
        QFETCH(int, status);
        QFETCH(int, code);
        const int rows = attachmentRows();
        const QStringList files = storedFiles();
        const ServiceReply reply = upload(path, parts, token_);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), code);
        // Whatever the reason for the refusal, neither a row nor a file may be left behind.
        QCOMPARE(attachmentRows(), rows);
        QCOMPARE(storedFiles(), files);
    }

    void uploadWithoutTokenKeepsNothing() {
        const int rows = attachmentRows();
        const QStringList files = storedFiles();
        const ServiceReply reply = uploadToLibrary(freshName(), "%PDF-anonymous", QString());
        // The upload is complete and has a fresh name, so the missing token is the only thing
        // wrong with it.
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.code(), 3107);
        QCOMPARE(attachmentRows(), rows);
        QCOMPARE(storedFiles(), files);
    }

    // Vouchers hold attachments too; no endpoint of this service adds one yet, so the count is set
    // in the file while the service is down. Runs last: it restarts the service.
    void zDeleteRefusedWhileVouchersHoldIt() {
        // No record holds it, so the refusal to delete below can only come from the voucher count.
        const qint64 id = newLibraryAttachment();
        // The service must be down before the database is changed from outside, and the id stays
        // valid because the restart uses the same data.
        awaitTask(service_.stop());
        QVERIFY(service_.execWhileStopped(
            QStringLiteral("UPDATE attachments SET voucher_ref_count = 1 WHERE id = ?"), {id}));
        QVERIFY2(awaitTask(startService()), qPrintable(service_.output()));
        QCOMPARE(post(QStringLiteral("/mosstally/attachment/delete"), jsonObject({{"id", id}}), token_).code(),
                 3711);
        // Neither the restart nor the refused delete may change the count that was set by hand.
        QCOMPARE(json::integerOr(attachment(id), "voucher_ref_count", 0), 1);
        // A record may let go while the voucher still holds it.
        const qint64 record = newRecord();
        QCOMPARE(
            post(QStringLiteral("/mosstally/attachment/reference"), references(id, record), token_).code(),
            1000);
        // This record is the only one that holds the attachment, which gave 3709 in
        // referencesAreCounted. The voucher's hold makes the difference, as the attachment is not
        // left without a holder.
        QCOMPARE(
            post(QStringLiteral("/mosstally/attachment/unreference"), references(id, record), token_).code(),
            1000);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it, at the end.
MOSS_TEST(TestServiceAttachments, e2e)
#include "test_service_attachments.moc"
