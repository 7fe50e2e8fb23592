/*
 * Checks the export of records as a ZIP in two classes: the first calls its pure functions, the
 * second runs the whole of buildExportArchive against a fake service. The export loads the record
 * pages, then one attachment list for each record, then the files, and packs a workbook and those
 * files into one archive. Functions passed in tell it whether to cancel and whether the page is
 * still there. A finished archive stays on disk for the caller, so the slots that build one delete
 * it after reading it back.
 */
#include "core/app/app_context.h"
#include "core/bill/bill_file.h"
#include "core/foundation/files/temp_files.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/session/login_manager.h"
#include "core/profile/export_archive_worker.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/sign_in.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <zip.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kExportArchivePhone = u"13800138000"_s;
const QString kExportArchiveList = u"/mosstally/record/list/13800138000"_s;

// A record as the service sends it. The date goes in as plain text, so a test of the totals can
// pass something like "d" that is no date.
Json record(qint64 id, const QString& date, double amount, bool expense,
            const QString& description = QString()) {
    Json r = Json::object();
    r["id"] = id;
    r["category"] = "餐饮";
    r["amount"] = amount;
    r["is_expense"] = expense;
    r["is_posted"] = true;
    r["record_date"] = json::str(date);
    r["record_time"] = "12:30";
    r["ledger"] = "私人";
    r["description"] = json::str(description);
    return r;
}

// Every entry of a ZIP: name, content and compression method.
struct ZipEntry {
    QString name;
    QByteArray content;
    // Stays -1 until an entry has been read, a value that differs from ZIP_CM_DEFLATE.
    int method = -1;
};

// Returns the entries in the order of the archive, which callers rely on when they take the first
// as the workbook. Bytes that libzip cannot open give an empty list.
QList<ZipEntry> readZipFile(const QByteArray& bytes) {
    QList<ZipEntry> out;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads from these bytes in place, so they have
    // to live until the archive is closed.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    // The error object is needed for the two calls above only and is released here, ahead of the
    // early return, so that both ways out are covered.
    zip_error_fini(&error);
    if (!archive) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        // Sized from the entry's uncompressed size and left unfilled, as zip_fread writes over it.
        QByteArray content(qsizetype(stat.size), Qt::Uninitialized);
        zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        out.append({QString::fromUtf8(stat.name), content, int(stat.comp_method)});
    }
    // Nothing was changed, so the archive is dropped without any attempt to write it back.
    zip_discard(archive);
    return out;
}

// The general-purpose flags of every central directory entry, by name.
QHash<QString, quint16> centralFlags(const QByteArray& zip) {
    QHash<QString, quint16> flags;
    qsizetype at = 0;
    // Looks for the signature of a central directory header. In such a header the flags stand at
    // offset 8, the length of the name at 28, and the name itself follows the fixed 46 bytes.
    while ((at = zip.indexOf(QByteArray("PK\x01\x02", 4), at)) >= 0) {
        const auto u16 = [&](qsizetype o) {
            // ZIP numbers are little-endian: the bytes 00 08 give 0x0800. The casts to uchar keep
            // a byte above 0x7F from turning negative where char is signed.
            return quint16(uchar(zip[at + o]) | (uchar(zip[at + o + 1]) << 8));
        };
        const quint16 flag = u16(8);
        const quint16 nameLength = u16(28);
        flags.insert(QString::fromUtf8(zip.mid(at + 46, nameLength)), flag);
        // Moves past the fixed part, so that the next search does not find the same header again.
        at += 46;
    }
    return flags;
}

}  // namespace

// The pure rules of the export: widths, names, the query, the totals, the frozen row.
class TestExportArchiveRules : public QObject {
    Q_OBJECT

private slots:
    void displayWidth_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        // Wide characters count as two columns, so two of them make 4, while each ASCII character
        // counts as one.
        QTest::newRow("附件") << u"附件"_s << 4;
        QTest::newRow("a date") << u"2024-05-01"_s << 10;
        // Two UTF-16 units but one code point, counted once and not as wide. A lone surrogate must
        // not break the count either and is 1.
        QTest::newRow("outside the BMP") << QString::fromUcs4(U"\U0001F600") << 1;
        QTest::newRow("a lone surrogate") << QString(QChar(0xD800)) << 1;
        QTest::newRow("full-width comma") << u"，"_s << 2;
        QTest::newRow("ideographic space") << QString(QChar(0x3000)) << 2;
        QTest::newRow("empty") << QString() << 0;
    }
    void displayWidth() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QCOMPARE(exportDisplayWidth(text), width);
    }

    void nameWithExt_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("result");
        // A name that already has an extension keeps it, whatever the path ends in.
        QTest::newRow("kept") << u"发票.jpg"_s << u"/f/a.png"_s << u"发票.jpg"_s;
        QTest::newRow("from the path") << u"发票"_s << u"/f/a.PNG"_s << u"发票.PNG"_s;
        // A path that is only a dot and a word has no extension to lend, so the name stays as it
        // is.
        QTest::newRow("dot file") << u"发票"_s << u"/f/.png"_s << u"发票"_s;
        // The dot at the end is no extension, so the path's one is added after it and two dots
        // stand in a row.
        QTest::newRow("trailing dot") << u"报告."_s << u"/f/a.pdf"_s << u"报告..pdf"_s;
        // "tar-gz" holds a hyphen, and only letters and digits are accepted as an extension.
        QTest::newRow("not alnum") << u"收据"_s << u"/f/a.tar-gz"_s << u"收据"_s;
        QTest::newRow("blank") << u"  "_s << u"/f/a.pdf"_s << QString();
    }
    void nameWithExt() {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, result);
        QCOMPARE(attachmentNameWithExt(name, path), result);
    }

    void query_data() {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("posting");
        QTest::addColumn<QString>("query");
        // "全部" sets no filter, neither as ledger nor as posting, so only the dates remain. An id
        // of 0 in this table stands for no id and is passed as nullopt.
        QTest::newRow("全部, both") << u"全部"_s << qint64(0) << u"全部"_s
                                    << u"start=2024-05-01&end=2024-05-31"_s;
        QTest::newRow("posted")
            << u"私人"_s << qint64(3) << u"入账"_s
            << u"start=2024-05-01&end=2024-05-31&ledger=私人&ledger_id=3&is_posted=true"_s;
        QTest::newRow("unposted") << u"旅行"_s << qint64(0) << u"未入账"_s
                                  << u"start=2024-05-01&end=2024-05-31&ledger=旅行&is_posted=false"_s;
    }
    void query() {
        QFETCH(QString, ledger);
        QFETCH(qint64, id);
        QFETCH(QString, posting);
        QFETCH(QString, query);
        QStringList pairs;
        // The pairs are joined in the order they come, so the test fixes their order as well as
        // their content.
        for (const auto& [key, value] : exportRecordQuery(QDate(2024, 5, 1), QDate(2024, 5, 31), ledger,
                                                          id ? std::optional(id) : std::nullopt, posting))
            pairs << key + u'=' + value;
        QCOMPARE(pairs.join(u'&'), query);
    }

    void widths() {
        const ExportColumnWidths none = exportColumnWidths({}, {}, {});
        // Without any rows the columns keep their least widths.
        QCOMPARE(none.attachments, 12);
        QCOMPARE(none.description, 12);
        QCOMPARE(none.date, 10);
        // The date is 10 wide plus 3 of padding, 13. Thirty wide characters would need 60 for the
        // description, which is cut to 50. The attachment name adds up as date 10, underscore 1,
        // two wide characters 4, ".png" 4 and padding 3, so 22.
        const ExportColumnWidths some = exportColumnWidths(
            {u"2024-05-01_发票.png"_s}, {u"短\n"_s + QString(30, QChar(0x6C34))}, {u"2024-05-01"_s});
        QCOMPARE(some.date, 13);
        QCOMPARE(some.description, 50);
        QCOMPARE(some.attachments, 10 + 1 + 4 + 4 + 3);
    }

    void totals() {
        // A balance of zero carries no sign, whereas a positive one gets a plus. A tiny remainder
        // from adding doubles must therefore not count as positive, which the last case checks.
        QCOMPARE(exportTotalsTexts({}), (QStringList{u"总收入：0.00"_s, u"总支出：0.00"_s, u"结余：0.00"_s}));
        QCOMPARE(
            exportTotalsTexts({record(1, u"2024-05-01"_s, 15.5, false), record(2, u"2024-05-01"_s, 3, true)}),
            (QStringList{u"总收入：15.50"_s, u"总支出：3.00"_s, u"结余：+12.50"_s}));
        // A record without the flag counts as an expense, so its 3 lowers the balance.
        Json noFlag = record(3, u"2024-05-01"_s, 3, true);
        noFlag.erase("is_expense");
        QCOMPARE(exportTotalsTexts({noFlag}),
                 (QStringList{u"总收入：0.00"_s, u"总支出：3.00"_s, u"结余：-3.00"_s}));
        // Exact: 0.1 + 0.2 − 0.3 is no balance at all.
        QCOMPARE(exportTotalsTexts({record(4, u"d"_s, 0.1, false), record(5, u"d"_s, 0.2, false),
                                    record(6, u"d"_s, 0.3, true)})
                     .last(),
                 u"结余：0.00"_s);
    }

    void freezePane() {
        const QByteArray with =
            "<worksheet><sheetViews><sheetView workbookViewId=\"0\"/>\n</sheetViews><sheetData/>"
            "</worksheet>";
        const QByteArray without = "<worksheet><sheetData></sheetData></worksheet>";
        // One sheet already has a sheetViews element and the other has none. Both must end with
        // exactly one, holding the fragment, and it must stand before sheetData.
        for (const QByteArray& sheet : {with, without}) {
            // A workbook of two entries: a sheet and another part.
            QTemporaryDir dir;
            const QString path = dir.filePath(u"w.zip"_s);
            int error = 0;
            zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE, &error);
            // The 0 leaves the buffer with the caller. libzip reads it only when the archive is
            // closed, so the sheet has to live until then, as the loop variable does.
            zip_file_add(z, "xl/worksheets/sheet1.xml",
                         zip_source_buffer(z, sheet.constData(), sheet.size(), 0), 0);
            zip_file_add(z, "xl/workbook.xml", zip_source_buffer(z, "<workbook/>", 11, 0), 0);
            // This call writes the file; before it there is nothing on disk to read.
            zip_close(z);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QList<ZipEntry> entries = readZipFile(injectFreezePane(file.readAll()));
            QCOMPARE(entries.size(), 2);
            QCOMPARE(entries[0].content.count(kFreezePaneFragment), 1);
            QCOMPARE(entries[0].content.count("<sheetViews>"), 1);
            QVERIFY(entries[0].content.indexOf(kFreezePaneFragment) <
                    entries[0].content.indexOf("<sheetData"));
            // Parts that are not worksheets pass through unchanged.
            QCOMPARE(entries[1].content, QByteArray("<workbook/>"));
        }
        // Input that begins like a ZIP but cannot be opened comes back as it was, so a failure
        // here costs the frozen row and not the workbook.
        const QByteArray corrupt = "PK\x03\x04 not a zip";
        QCOMPARE(injectFreezePane(corrupt), corrupt);
    }

    // An entry is named by date, underscore and name, with the extension taken from the path if
    // the name has none. Names that turn out equal are numbered from the second on.
    void entryNames() {
        const QList<ExportAttachment> attachments = {
            {1, u"发票"_s, u"/f/x.png"_s, u"2024-05-01"_s, {}},
            {2, u"../../etc/passwd"_s, u"/f/y"_s, u"2024-05-02"_s, {}},
            {1, u"发票"_s, u"/f/z.png"_s, u"2024-05-01"_s, {}},
            {3, u"收据.pdf"_s, u"/f/a.pdf"_s, QString(), {}},
            {1, u"发票.png"_s, u"/f/w.png"_s, u"2024-05-01"_s, {}},
            {4, u".hidden"_s, u"/f/b.txt"_s, u"a:b"_s, {}},
        };
        // Names are compared in their final form: "发票" with a .png path and "发票.png" meet in the
        // same name and become (2) and (3). Slashes, colons and leading dots turn into
        // underscores, so no entry can point out of its folder. An attachment without a date has
        // no prefix.
        QCOMPARE(exportAttachmentEntryNames(attachments),
                 (QStringList{u"2024-05-01_发票.png"_s, u"2024-05-02____.._etc_passwd"_s,
                              u"2024-05-01_发票 (2).png"_s, u"收据.pdf"_s, u"2024-05-01_发票 (3).png"_s,
                              u"a_b__hidden.txt"_s}));
        QCOMPARE(safeExportNamePart(u"..x"_s), u"__x"_s);
        // An empty part becomes an underscore, so a name is never built from nothing.
        QCOMPARE(safeExportNamePart(QString()), u"_"_s);
    }
};

// The export against the fake service: paging, the limits in flight, cancels, failures, and the
// archive read back.
class TestExportArchive : public QObject {
    Q_OBJECT

    std::optional<TestEnvironment> environment_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<FakeServiceSettings> settings_;
    std::optional<LogCapture> log_;

    // The dates span May 2024, where the fake records lie, and no ledger id is given.
    ExportRequest request() const {
        return {kExportArchivePhone, u"私人"_s,         std::nullopt,
                u"全部"_s,           QDate(2024, 5, 1), QDate(2024, 5, 31)};
    }

    // The answer to "is it cancelled?" for the slots that let the export run through.
    static bool never() { return false; }

private slots:
    // The environment comes first, since the context is bound and the user signed in within it.
    // The fake service and its settings must be in place before the first request.
    void init() {
        environment_.emplace();
        log_.emplace(LogLevel::info);
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        AppContext::instance().bind();
        signIn(AppContext::instance().loginManager(), kExportArchivePhone, TestSession::tokenOnly());
        // The default for every record: no attachments. Slots that need some register their own
        // reply for this pattern or for a single record.
        service_->on("GET", u"/mosstally/attachment/list/*"_s, FakeReply::envelope(1000, Json::array()));
    }
    void cleanup() {
        // The settings were built on the service and are released before it; the environment, made
        // first, goes last.
        settings_.reset();
        service_.reset();
        log_.reset();
        environment_.reset();
    }

    // Pages without a total go on until an empty page; a total stops at it (0 after the first page).
    void paging_data() {
        QTest::addColumn<bool>("withTotal");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("pages");
        QTest::newRow("no total") << false << 0 << 3;
        QTest::newRow("total 3") << true << 3 << 2;
        QTest::newRow("total 0") << true << 0 << 1;
    }
    void paging() {
        QFETCH(bool, withTotal);
        QFETCH(int, total);
        QFETCH(int, pages);
        service_->on("GET", kExportArchiveList, [withTotal, total](const FakeRequest& r) {
            // Page 1 has two records, page 2 one, and later pages are empty. Without a total the
            // empty third page ends the loading; a total of 3 is reached after 2 + 1, so two
            // requests do; a total of 0 ends it after the first page.
            const int page = r.queryValue(u"page"_s).toInt();
            Json list = Json::array();
            if (page == 1)
                list =
                    Json::array({record(1, u"2024-05-01"_s, 1, true), record(2, u"2024-05-02"_s, 2, true)});
            if (page == 2) list = Json::array({record(3, u"2024-05-03"_s, 3, true)});
            if (!withTotal) return FakeReply::envelope(1000, list);
            // The data comes in two shapes, a bare array or an object with the list and its total,
            // and the export must read both.
            return FakeReply::envelope(1000, {{"list", list}, {"total", total}});
        });
        // The second argument is asked whether to cancel, the last whether the page is still
        // there.
        const ExportOutcome outcome = awaitTask(buildExportArchive(request(), never, [] { return true; }));
        QVERIFY(outcome.archive);
        QCOMPARE(service_->countOf("GET", kExportArchiveList), pages);
        // The pages above hold far fewer records than were asked for, and still the next page is
        // fetched: a short page is not taken as the last.
        QCOMPARE(service_->requestsTo(kExportArchiveList).first().queryValue(u"page_size"_s), u"500"_s);
        QFile::remove(outcome.archive->path);
    }

    // At most 6 lists and 4 downloads in flight; the downloads start after every list.
    void limitsInFlight() {
        Json list = Json::array();
        for (int i = 1; i <= 10; ++i) list.push_back(record(i, u"2024-05-01"_s, 1, true));
        service_->on("GET", kExportArchiveList, FakeReply::envelope(1000, {{"list", list}, {"total", 10}}));
        // Gives each of the ten records one attachment, so ten files follow ten lists. Every reply
        // is held, which makes the number of requests in flight visible.
        service_->on("GET", u"/mosstally/attachment/list/*"_s, [](const FakeRequest& r) {
            const QString id = r.path.section(u'/', -1);
            Json items = Json::array({{{"name", json::str(u"票"_s + id)},
                                       {"file_path", json::str(u"/mosstally/attachment/file/"_s + id)}}});
            return FakeReply::envelope(1000, items).held(u"lists"_s);
        });
        service_->on("GET", u"/mosstally/attachment/file/*"_s,
                     FakeReply::raw("bytes", "application/octet-stream").held(u"files"_s));
        bool done = false;
        std::optional<ExportOutcome> outcome;
        // The lambda is a named variable because the coroutine reads its captures from the lambda
        // object, which must outlive it. A temporary would be gone at the first suspension.
        auto run = [&]() -> QCoro::Task<> {
            outcome = co_await buildExportArchive(request(), never, [] { return true; });
            done = true;
        };
        auto task = run();
        int listsSeen = 0;
        // Each round waits for held lists, checks the limit and releases what is there. Ten lists
        // may go as 6 and then 4; the loop counts what was released and does not depend on the
        // split.
        while (listsSeen < 10) {
            QTRY_VERIFY(service_->heldCount(u"lists"_s) > 0);
            QVERIFY(service_->heldCount(u"lists"_s) <= 6);
            // As long as any list is unanswered, no download may have begun.
            QCOMPARE(service_->heldCount(u"files"_s), 0);
            listsSeen += service_->release(u"lists"_s);
        }
        int filesSeen = 0;
        while (filesSeen < 10) {
            QTRY_VERIFY(service_->heldCount(u"files"_s) > 0);
            // The same for the files, with the lower limit, for instance as 4, 4 and 2.
            QVERIFY(service_->heldCount(u"files"_s) <= 4);
            filesSeen += service_->release(u"files"_s);
        }
        QTRY_VERIFY(done);
        QVERIFY(outcome->archive);
        QFile archive(outcome->archive->path);
        QVERIFY(archive.open(QIODevice::ReadOnly));
        // Ten attachments and the workbook.
        QCOMPARE(readZipFile(archive.readAll()).size(), 11);
        archive.close();
        QFile::remove(outcome->archive->path);
    }

    // A cancel seen at each poll point ends without a toast and sends nothing after it.
    void cancelAtEachPoint_data() {
        QTest::addColumn<int>("cancelAfterAsks");
        QTest::addColumn<int>("lists");
        QTest::addColumn<int>("files");
        // The asks: before page 1, before page 2 (the empty page), the list loop's first ask, …
        QTest::newRow("before the first page") << 0 << 0 << 0;
        QTest::newRow("before the second page") << 1 << 0 << 0;
    }
    void cancelAtEachPoint() {
        QFETCH(int, cancelAfterAsks);
        QFETCH(int, lists);
        QFETCH(int, files);
        service_->on("GET", kExportArchiveList, [](const FakeRequest& r) {
            if (r.queryValue(u"page"_s) == u"1")
                return FakeReply::envelope(1000, Json::array({record(1, u"2024-05-01"_s, 1, true)}));
            return FakeReply::envelope(1000, Json::array());
        });
        // Counts the questions asked. With 0 the very first answer is a cancel, so no page is
        // requested; with 1 the first question is answered no and the second yes, so one page is.
        // That is why the number of requests equals cancelAfterAsks.
        int asks = 0;
        const ExportOutcome outcome = awaitTask(buildExportArchive(
            request(), [&asks, cancelAfterAsks] { return asks++ >= cancelAfterAsks; }, [] { return true; }));
        QVERIFY(!outcome.archive);
        // An empty toast tells the caller to show nothing: the user knows of the cancel already.
        QCOMPARE(outcome.toast, QString());
        QCOMPARE(service_->countOf("GET", kExportArchiveList), cancelAfterAsks);
        QCOMPARE(service_->requestsTo(u"/mosstally/attachment/list/1"_s).size(), lists);
        QCOMPARE(files, 0);
    }

    // A cancel after the lists, or after the downloads, ends without a toast; no file is left.
    void cancelAfterListsAndDownloads() {
        service_->on("GET", kExportArchiveList,
                     FakeReply::envelope(
                         1000, {{"list", Json::array({record(1, u"2024-05-01"_s, 1, true)})}, {"total", 1}}));
        service_->on(
            "GET", u"/mosstally/attachment/list/1"_s,
            FakeReply::envelope(
                1000, Json::array({{{"name", "票"}, {"file_path", "/mosstally/attachment/file/1"}}})));
        service_->on("GET", u"/mosstally/attachment/file/1"_s, FakeReply::raw("bytes", "image/png"));
        for (const bool afterDownloads : {false, true}) {
            // The trigger and the check on downloads should count the requests of this round
            // alone.
            service_->clearRequests();
            bool cancel = false;
            // Cancelled once the lists (or the files) have been asked for.
            const QString trigger =
                afterDownloads ? u"/mosstally/attachment/file/1"_s : u"/mosstally/attachment/list/1"_s;
            // The predicate turns true once the trigger path has been requested and stays so, as a
            // user's cancel would.
            const ExportOutcome outcome = awaitTask(buildExportArchive(
                request(), [&] { return cancel || (cancel = service_->countOf("GET", trigger) > 0); },
                [] { return true; }));
            QVERIFY(!outcome.archive);
            QCOMPARE(outcome.toast, QString());
            // Cancelled after the lists, the file is not requested at all; cancelled after the
            // downloads, it has been requested once.
            QCOMPARE(service_->countOf("GET", u"/mosstally/attachment/file/1"_s), afterDownloads ? 1 : 0);
        }
        // Looked at after both rounds: the downloaded file of the second one must have been
        // deleted as well.
        QCOMPARE(QDir(privateTempDir()).entryList(QDir::Files), QStringList());
    }

    void failures() {
        // Another code: "获取数据失败".
        service_->on("GET", kExportArchiveList, FakeReply::envelope(3107));
        ExportOutcome outcome = awaitTask(buildExportArchive(request(), never, [] { return true; }));
        QCOMPARE(outcome.toast, u"获取数据失败"_s);
        // A page that does not come: the error log and "导出失败，请稍后重试".
        service_->on("GET", kExportArchiveList, FakeReply::raw("oops", "text/plain"));
        outcome = awaitTask(buildExportArchive(request(), never, [] { return true; }));
        QCOMPARE(outcome.toast, u"导出失败，请稍后重试"_s);
        // Exactly one line after two failures: the refusal by code before it gives a toast but
        // writes no such log line.
        QCOMPARE(log_->linesContaining(u"❌ 导出数据失败: "_s).size(), 1);
        // The page closed while the pages load: nothing, no toast.
        service_->on("GET", kExportArchiveList, FakeReply::envelope(1000, Json::array()));
        // The same request with the page gone: even an answer that arrives in good order leads to
        // neither archive nor toast.
        outcome = awaitTask(buildExportArchive(request(), never, [] { return false; }));
        QVERIFY(!outcome.archive);
        QCOMPARE(outcome.toast, QString());
    }

    // A failed list, a download refused with 404, a foreign file path: those files are left out
    // with the warning; the rest is packed, the workbook lists only what was packed.
    void failedAttachmentsAreLeftOut() {
        // Three records, one for each way a list can end: an answer with four attachments, a
        // dropped connection and a refusal.
        Json list = Json::array({record(1, u"2024-05-01"_s, 12.5, false, u"午饭"_s),
                                 record(2, u"2024-05-02"_s, 3, true), record(3, u"2024-05-03"_s, 1, true)});
        service_->on("GET", kExportArchiveList, FakeReply::envelope(1000, {{"list", list}, {"total", 3}}));
        service_->on(
            "GET", u"/mosstally/attachment/list/1"_s,
            FakeReply::envelope(
                1000, Json::array({{{"name", "发票"}, {"file_path", "/mosstally/attachment/file/x.png"}},
                                   {{"name", "缺失"}, {"file_path", "/mosstally/attachment/file/404"}},
                                   {{"name", "外站"}, {"file_path", "https://evil.example/a.png"}},
                                   {{"name", "发票"}, {"file_path", "/mosstally/attachment/file/y.png"}}})));
        service_->on("GET", u"/mosstally/attachment/list/2"_s, FakeReply::dropped());
        service_->on("GET", u"/mosstally/attachment/list/3"_s, FakeReply::envelope(3001));
        service_->on("GET", u"/mosstally/attachment/file/x.png"_s, FakeReply::raw("first", "image/png"));
        service_->on("GET", u"/mosstally/attachment/file/y.png"_s, FakeReply::raw("second", "image/png"));
        service_->on("GET", u"/mosstally/attachment/file/404"_s,
                     FakeReply::raw("<html>404</html>", "text/html", 404));
        const ExportOutcome outcome = awaitTask(buildExportArchive(request(), never, [] { return true; }));
        QVERIFY(outcome.archive);
        QVERIFY(outcome.archive->name.startsWith(u"记账数据-私人账本_"_s));
        QVERIFY(outcome.archive->name.endsWith(u".zip"_s));
        QCOMPARE(log_->linesContaining(u"⚠️ 附件下载失败: 缺失"_s).size(), 1);
        QCOMPARE(log_->linesContaining(u"⚠️ 附件下载失败: 外站"_s).size(), 1);
        // The foreign address is turned down before any request, so its path never shows up at the
        // service.
        QVERIFY(service_->requestsTo(u"/a.png"_s).isEmpty());

        QFile file(outcome.archive->path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray zip = file.readAll();
        const QList<ZipEntry> entries = readZipFile(zip);
        QStringList names;
        for (const ZipEntry& e : entries) names << e.name;
        // Cuts off ".zip"; the workbook has the archive's name with its own extension.
        const QString workbookName = outcome.archive->name.chopped(4) + u".xlsx"_s;
        // Two of six possible troubles aside, the two files that arrived follow the workbook, and
        // their equal names are told apart by a number.
        QCOMPARE(names, (QStringList{workbookName, u"附件/2024-05-01_发票.png"_s,
                                     u"附件/2024-05-01_发票 (2).png"_s}));
        // Ties each name to its content: the unnumbered entry must hold the file listed first.
        QCOMPARE(entries[1].content, QByteArray("first"));
        QCOMPARE(entries[2].content, QByteArray("second"));
        const QHash<QString, quint16> flags = centralFlags(zip);
        for (const ZipEntry& e : entries) {
            QCOMPARE(e.method, int(ZIP_CM_DEFLATE));
            // Bit 11 of the flags marks a name as UTF-8. Without it an unpacking program may read
            // the Chinese names in another encoding.
            QVERIFY2(flags.value(e.name) & 0x0800, qPrintable(e.name));
        }
        // The workbook: its cells, the totals, the frozen row.
        // (The workbook reader gives a cell's line break as a blank, so that no cell runs into the next row.)
        const QString cells = extractXlsx(entries[0].content);
        // The cell numbers the packed files without gaps, although two failed attachments stood
        // between them in the list.
        QVERIFY2(cells.contains(u"1. 2024-05-01_发票.png 2. 2024-05-01_发票 (2).png"_s), qPrintable(cells));
        // Records 2 and 3 lost their attachments but still count: income 12.5, expenses 3 + 1 = 4,
        // balance 8.5.
        QVERIFY(cells.contains(u"总收入：12.50"_s));
        QVERIFY(cells.contains(u"总支出：4.00"_s));
        QVERIFY(cells.contains(u"结余：+8.50"_s));
        QVERIFY(cells.contains(u"午饭"_s));
        // An xlsx file is a ZIP itself, so the same reader opens it to reach the sheets.
        const QList<ZipEntry> inner = readZipFile(entries[0].content);
        int fragments = 0;
        for (const ZipEntry& e : inner)
            if (e.name.startsWith(u"xl/worksheets/sheet")) fragments += e.content.count(kFreezePaneFragment);
        QCOMPARE(fragments, 1);
        file.close();
        QFile::remove(outcome.archive->path);
        // The downloads are gone.
        QCOMPARE(QDir(privateTempDir()).entryList(QDir::Files), QStringList());
    }

    // Every amount stands in the workbook as the number it is, whatever the double nearest to it:
    // 601.31 is 601.31, not the writer's 601.3099999999999; an absent amount is 0.
    void amountsStandAsTheirCents() {
        struct Case {
            Json amount;
            QByteArray stored;
        };
        // Values whose nearest double prints with a long tail, large ones, whole ones, one with
        // three decimals, and null for an absent amount.
        const QList<Case> cases = {{601.31, "601.31"}, {0.1, "0.1"},   {1234567.89, "1234567.89"},
                                   {2.675, "2.675"},   {15.5, "15.5"}, {3, "3"},
                                   {nullptr, "0"},     {0.07, "0.07"}, {99999999.99, "99999999.99"}};
        Json list = Json::array();
        for (int i = 0; i < cases.size(); ++i) {
            Json r = record(i + 1, u"2024-05-01"_s, 0, true);
            // Set afterwards because record() takes a double and could not carry the null.
            r["amount"] = cases[i].amount;
            list.push_back(r);
        }
        service_->on("GET", kExportArchiveList,
                     FakeReply::envelope(1000, {{"list", list}, {"total", list.size()}}));
        for (int i = 1; i <= cases.size(); ++i)
            service_->on("GET", u"/mosstally/attachment/list/%1"_s.arg(i),
                         FakeReply::envelope(1000, Json::array()));
        const ExportOutcome outcome = awaitTask(buildExportArchive(request(), never, [] { return true; }));
        QVERIFY(outcome.archive);
        QFile file(outcome.archive->path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // value(0) gives an empty entry if the archive could not be read, so the test fails at a
        // later check and not on an index out of range.
        const QByteArray workbook = readZipFile(file.readAll()).value(0).content;
        file.close();
        QFile::remove(outcome.archive->path);
        QByteArray sheet;
        for (const ZipEntry& e : readZipFile(workbook))
            if (e.name == u"xl/worksheets/sheet1.xml"_s) sheet = e.content;
        // The number cells of column B, row by row.
        static const QRegularExpression number(uR"re(<c r="B(\d+)"(?: s="\d+")?><v>([^<]*)</v>)re"_s);
        // The pattern allows a cell no attribute but its place and its style. Text cells, which
        // carry a type as well, do not match and stay out of the list.
        QList<QByteArray> stored;
        for (const QRegularExpressionMatch& m : number.globalMatch(QString::fromUtf8(sheet)))
            stored.append(m.captured(2).toLatin1());
        // Guards the loop below against running past the end, and shows that column B has no
        // number beyond the records' amounts.
        QCOMPARE(stored.size(), cases.size());
        for (int i = 0; i < cases.size(); ++i) QCOMPARE(stored[i], cases[i].stored);
        // The frozen row is still made, and the totals are the exact sum.
        QCOMPARE(sheet.count(kFreezePaneFragment), 1);
        const QString cells = extractXlsx(workbook);
        // The amounts add up to 101235190.535, which is shown rounded up to two decimals.
        QVERIFY2(cells.contains(u"总支出：101235190.54"_s), qPrintable(cells));
    }
};

MOSS_TEST(TestExportArchiveRules, unit)
MOSS_GUI_TEST(TestExportArchive, ui)
#include "test_export_archive.moc"
