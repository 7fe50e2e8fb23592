/*
 * Checks accounting downloads in two layers. The first test object feeds tables of inputs to the
 * pure helpers in acct_download. The second runs whole downloads through awaitTask against a
 * scripted FakeService, then compares the returned result with the files on disk, the revealed
 * paths and the clipboard. Its init swaps the global hooks for the Downloads folder, the reveal
 * action and the clipboard, so the code under test writes into a temporary folder and its calls
 * are recorded. These hooks outlive a single test, so cleanup and cleanupTestCase must put them
 * back before the objects they point to are gone.
 */
#include "base/seam.h"
#include "core/acct/acct_download.h"
#include "core/foundation/files/file_opener.h"
#include "platform/native_host.h"
#include "support/await_task.h"
#include "support/device_fakes.h"
#include "support/fake_service.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kAcctDownloadPath = QStringLiteral("/mosstally/api/acct/download/abc");

// A file that cannot be opened reads as empty, so a missing file fails a comparison with non-empty
// bytes instead of needing its own check.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The pure steps of an accounting download: the path asked, the name offered and made safe, the
// free name in Downloads and the text of a failure.
class TestAcctDownloadSteps : public QObject {
    Q_OBJECT

private slots:
    void apiPaths_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("path");
        QTest::newRow("blanks") << "   " << "";
        QTest::newRow("service path") << " /mosstally/api/acct/download/x " << "/mosstally/api/acct/download/x";
        QTest::newRow("relative") << "mosstally/x" << "/mosstally/x";
        // Scheme, host, port, query and fragment are all dropped: the link names a path, and the
        // request goes to the configured service whatever host the link carries.
        QTest::newRow("other host") << "https://evil.example:9/mosstally/api/acct/download/t?x=1#f"
                                    << "/mosstally/api/acct/download/t";
        QTest::newRow("upper-case scheme") << "HTTP://h/a" << "/a";
        QTest::newRow("no path") << "https://evil.example" << "";
    }
    void apiPaths() {
        QFETCH(QString, address);
        QFETCH(QString, path);
        QCOMPARE(acct_download::_apiPathOf(address), path);
    }

    void headerNames_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("name");
        // The encoded name wins over the plain one although it comes second: %E6%8A%A5 is 报 and
        // %E8%A1%A8 is 表 in UTF-8.
        QTest::newRow("both") << "attachment; filename=\"a.pdf\"; filename*=UTF-8''%E6%8A%A5%E8%A1%A8.pdf" << "报表.pdf";
        QTest::newRow("quoted") << "attachment; filename=\"2024 年报.pdf\"" << "2024 年报.pdf";
        QTest::newRow("bare") << "attachment;filename=a.json; size=3" << "a.json";
        QTest::newRow("case") << "ATTACHMENT; FILENAME*=utf-8''x%20y.pdf" << "x y.pdf";
        // The byte FF cannot occur in UTF-8, so the encoded name is rejected and the plain one
        // used, even though it stands later in the header.
        QTest::newRow("bad utf-8 falls back") << "attachment; filename*=UTF-8''%FF%FE; filename=\"b.pdf\"" << "b.pdf";
        QTest::newRow("none") << "inline" << "<none>";
        QTest::newRow("empty") << "  " << "<none>";
    }
    void headerNames() {
        QFETCH(QString, header);
        QFETCH(QString, name);
        // The marker keeps "no name found" apart from a name that was found but is empty.
        QCOMPARE(acct_download::_fileNameFromHeader(header).value_or(QStringLiteral("<none>")), name);
    }

    void safeNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << " 报表.pdf " << "" << "报表.pdf";
        // Replacement is one for one: nine punctuation marks and one control character become ten
        // underscores, so no two parts of the name run together.
        QTest::newRow("replaced") << "a<b>c:d\"e/f\\g|h?i*j\x01.pdf" << "" << "a_b_c_d_e_f_g_h_i_j_.pdf";
        // Underscores count as a name, so no generated name takes over here, unlike in the blank
        // rows below.
        QTest::newRow("only replaced") << "///" << "" << "___";
        // With no usable name, one is built from the time passed in, and its extension follows the
        // content type: pdf, html, or json for other types.
        QTest::newRow("blanks pdf") << "  " << "application/pdf" << "moss_tally_1700000000000.pdf";
        QTest::newRow("blanks html") << "" << "text/html; charset=utf-8" << "moss_tally_1700000000000.html";
        QTest::newRow("blanks other") << "" << "application/octet-stream" << "moss_tally_1700000000000.json";
        QTest::newRow("PDF upper case") << "" << "application/PDF" << "moss_tally_1700000000000.json";
        // A lone dot or two dots would name a folder, not a file, so they are treated like a blank
        // name.
        QTest::newRow("dot") << "." << "" << "moss_tally_1700000000000.json";
        QTest::newRow("dots") << ".." << "" << "moss_tally_1700000000000.json";
        // Dots and blanks at the end are stripped together, in whatever mix they come; Windows
        // does not keep them in file names.
        QTest::newRow("trailing dots") << "报表.pdf. . " << "" << "报表.pdf";
        // Windows reserves device names such as CON and NUL in either case, even with an
        // extension, so an underscore is put in front.
        QTest::newRow("device") << "con.pdf" << "" << "_con.pdf";
        QTest::newRow("device alone") << "NUL" << "" << "_NUL";
        // The cut falls on the stem and spares the extension: 200 characters become 150, and with
        // ".pdf" the whole name has 154.
        QTest::newRow("long") << QString(200, u'表') + ".pdf" << "" << QString(150, u'表') + ".pdf";
    }
    void safeNames() {
        QFETCH(QString, name);
        QFETCH(QString, contentType);
        QFETCH(QString, safe);
        QCOMPARE(acct_download::_safeFileName(name, contentType, 1700000000000), safe);
    }

    // Walks through the order in which names are tried: the plain name, then (2) up to (99), then
    // an underscore with the number passed in, counted up until a name is free.
    void uniquePaths() {
        QTemporaryDir dir;
        const auto touch = [&dir](const QString& name) {
            QFile file(QDir(dir.path()).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        QCOMPARE(acct_download::_uniquePathIn(dir.path(), "报表.pdf", 5),
                 QDir(dir.path()).filePath("报表.pdf"));
        touch("报表.pdf");
        QCOMPARE(acct_download::_uniquePathIn(dir.path(), "报表.pdf", 5),
                 QDir(dir.path()).filePath("报表(2).pdf"));
        touch(".env");
        // The leading dot of ".env" does not start an extension, so the number goes at the very
        // end and not before the dot.
        QCOMPARE(acct_download::_uniquePathIn(dir.path(), ".env", 5), QDir(dir.path()).filePath(".env(2)"));
        // Takes the 98 numbered names, and the next line takes _5 as well, so the search has to
        // move on from the given 5 to 6.
        for (int n = 2; n <= 99; ++n) touch(QStringLiteral("报表(%1).pdf").arg(n));
        touch("报表_5.pdf");
        QCOMPARE(acct_download::_uniquePathIn(dir.path(), "报表.pdf", 5),
                 QDir(dir.path()).filePath("报表_6.pdf"));
    }

    void errorTexts_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        // A known code in the body outranks the status: 3821 gives the expired-link text, where a
        // bare 500 would give the text for an unavailable service.
        QTest::newRow("500 with 3821") << 500 << QByteArray(R"({"code":3821})") << "下载链接已过期，请重新导出";
        QTest::newRow("410 3822") << 410 << QByteArray(R"({"code":3822,"message":"x"})") << "下载链接已使用过，请重新导出";
        QTest::newRow("500 not JSON") << 500 << QByteArray("<html>") << "服务暂时不可用，请稍后重试；若反复失败请联系客服";
        // Code 9 has no text of its own, so the service's message is shown, trimmed of its blanks.
        QTest::newRow("404 message") << 404 << QByteArray(R"({"code":9,"message":" 不在了 "})") << "不在了";
        QTest::newRow("404 no message") << 404 << QByteArray(R"({"code":9})") << "下载失败，请稍后重试";
        // A code sent as a string is not read as a number, and the message beside it is not shown
        // either: the general text remains.
        QTest::newRow("code as text") << 404 << QByteArray(R"({"code":"2310","message":"m"})") << "下载失败，请稍后重试";
        QTest::newRow("2310") << 403 << QByteArray(R"({"code":2310})") << "无权访问该文件";
        // The fraction is cut off, not rounded: 3107.9 counts as 3107, where rounding would give
        // 3108.
        QTest::newRow("3107") << 401 << QByteArray(R"({"code":3107.9})") << "登录已过期，请重新登录后再试";
        QTest::newRow("4001") << 404 << QByteArray(R"({"code":4001,"message":"内容不存在"})") << "文件已不可用，请重新导出";
    }
    void errorTexts() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QCOMPARE(acct_download::_errorMessageOf(status, body), text);
    }
};

// The three downloads against a scripted service: kept in Downloads, revealed, shared, failed.
class TestAcctDownload : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> service_;
    // Built on *service_, so it has to be released before it; cleanupTestCase keeps that order.
    std::unique_ptr<FakeServiceSettings> settings_;
    std::optional<TestEnvironment> environment_;
    std::optional<QTemporaryDir> downloads_;
    FakeClipboard clipboard_;
    std::optional<ScopedOverride<Clipboard>> useClipboard_;
    DesktopFileAction originalReveal_;
    QStringList revealed_;
    // The reveal hook reads this when it is called, so a test can still change the answer after
    // init has run.
    bool revealAnswer_ = true;

    void serveFile(const QByteArray& bytes, const QByteArray& disposition) {
        FakeReply reply = FakeReply::raw(bytes, "application/pdf");
        // Empty disposition bytes mean that the header is absent altogether, which makes the
        // download use the caller's fallback name.
        if (!disposition.isEmpty()) reply.withHeader("Content-Disposition", disposition);
        service_->on("GET", kAcctDownloadPath, reply);
    }

private slots:
    void initTestCase() {
        service_ = std::make_unique<FakeService>();
        settings_ = std::make_unique<FakeServiceSettings>(*service_);
        originalReveal_ = acctDesktopRevealInFolder;
    }
    void cleanupTestCase() {
        acctDesktopRevealInFolder = originalReveal_;
        settings_.reset();
        service_.reset();
    }
    void init() {
        environment_.emplace();
        // The service lives through the whole class, so old requests must go: tests look at the
        // first request or expect none at all.
        service_->clearRequests();
        downloads_.emplace();
        acctDesktopDownloadsDirectory = [this]() -> QCoro::Task<std::optional<QString>> {
            co_return downloads_->path();
        };
        revealed_.clear();
        revealAnswer_ = true;
        acctDesktopRevealInFolder = [this](QString path) -> QCoro::Task<bool> {
            revealed_ << path;
            co_return revealAnswer_;
        };
        // init runs before each data row too, so the refusals set by one row of shared() do not
        // reach the next.
        clipboard_ = FakeClipboard();
        useClipboard_.emplace(clipboard_);
        NativeHost::install();
    }
    void cleanup() {
        useClipboard_.reset();
        // The hook goes back before the folder does: it dereferences downloads_, which is empty
        // after the reset.
        acctDesktopDownloadsDirectory = desktopDownloadsDirectorySystemDefault;
        downloads_.reset();
        environment_.reset();
    }

    void keptInDownloadsAndRevealed() {
        serveFile("%PDF-1", "attachment; filename=\"a.pdf\"; filename*=UTF-8''%E6%8A%A5%E8%A1%A8.pdf");
        const AcctDownloadResult first =
            awaitTask(downloadAndOpenAcctFile("https://elsewhere.example" + kAcctDownloadPath, "备用.pdf"));
        const QString kept = QDir(downloads_->path()).filePath("报表.pdf");
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(first, (AcctDownloadResult{true, "文件已保存到「下载」文件夹，并已在文件资源管理器中定位", kept}));
        QCOMPARE(readAll(kept), QByteArray("%PDF-1"));
        QCOMPARE(revealed_, QStringList({kept}));
        // The link named another host, yet the request arrived here. value(0) yields a default
        // request when the list is empty, so a missing request fails the comparison instead of
        // reading past the end.
        QCOMPARE(service_->requests().value(0).path, kAcctDownloadPath);

        // The same name again: a copy beside it, the first one untouched.
        serveFile("%PDF-2", "attachment; filename*=UTF-8''%E6%8A%A5%E8%A1%A8.pdf");
        // A reveal that fails does not undo the download: the copy stays in Downloads and the
        // message asks the user to open the folder.
        revealAnswer_ = false;
        const AcctDownloadResult second = awaitTask(downloadAndOpenAcctFile(kAcctDownloadPath, "备用.pdf"));
        const QString copy = QDir(downloads_->path()).filePath("报表(2).pdf");
        QCOMPARE(second.path, copy);
        QCOMPARE(second.message,
                 QStringLiteral("文件已保存到「下载」文件夹，但未能在文件资源管理器中定位：请打开「下载」文件夹查看"));
        QCOMPARE(readAll(kept), QByteArray("%PDF-1"));
        QCOMPARE(readAll(copy), QByteArray("%PDF-2"));
    }

    void fallbackNameAndNoDownloadsFolder() {
        // Without a disposition header the caller's name is used, and it is cleaned like a served
        // one: the colon in "备份:1.json" becomes an underscore.
        serveFile("{}", QByteArray());
        acctDesktopDownloadsDirectory = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        const AcctDownloadResult result = awaitTask(downloadAcctFile(kAcctDownloadPath, "备份:1.json"));
        QVERIFY(result.success);
        QCOMPARE(result.message, QStringLiteral("已下载：备份_1.json"));
        // Without Downloads the file stays in the private temporary folder.
        QVERIFY(result.path.endsWith("/备份_1.json"));
        QCOMPARE(readAll(result.path), QByteArray("{}"));
        QVERIFY(!QDir(downloads_->path()).exists("备份_1.json"));
    }

    void shared_data() {
        QTest::addColumn<bool>("acceptsFiles");
        QTest::addColumn<bool>("acceptsText");
        QTest::addColumn<QString>("message");
        QTest::newRow("copied") << true << true << "文件已下载并复制到剪贴板，可直接粘贴发送";
        QTest::newRow("paths as text") << false << true << "文件已下载并复制到剪贴板，可直接粘贴发送";
        // Even when the clipboard refuses both files and text the result is a success, because the
        // file itself was kept; the message alone tells of the failed copy.
        QTest::newRow("failed") << false << false << "文件已下载到本机，但分享与复制都未成功：请稍后重试";
    }
    void shared() {
        QFETCH(bool, acceptsFiles);
        QFETCH(bool, acceptsText);
        QFETCH(QString, message);
        clipboard_.acceptsFiles = acceptsFiles;
        clipboard_.acceptsText = acceptsText;
        serveFile("%PDF", "attachment; filename=\"r.pdf\"");
        const AcctDownloadResult result = awaitTask(downloadAndShareAcctFile(kAcctDownloadPath, "r"));
        const QString kept = QDir(downloads_->path()).filePath("r.pdf");
        QCOMPARE(result, (AcctDownloadResult{true, message, kept}));
        if (acceptsFiles) QCOMPARE(clipboard_.files, QList<QStringList>{{kept}});
        QVERIFY(revealed_.isEmpty());
    }

    void failures() {
        QCOMPARE(awaitTask(downloadAndOpenAcctFile("  ", "x")),
                 (AcctDownloadResult{false, "下载地址无效，请重新导出", ""}));
        // A blank address is turned down before anything is sent.
        QVERIFY(service_->requests().isEmpty());
        // The client's own text for 3822 is expected, not the shorter message in the reply.
        service_->on("GET", kAcctDownloadPath,
                     FakeReply::json(Json{{"code", 3822}, {"message", "已用"}}, 410));
        QCOMPARE(awaitTask(downloadAndShareAcctFile(kAcctDownloadPath, "x")),
                 (AcctDownloadResult{false, "下载链接已使用过，请重新导出", ""}));
        // A reply without bytes is a failure of its own, so no empty file is left behind.
        service_->on("GET", kAcctDownloadPath, FakeReply::raw(QByteArray(), "application/pdf"));
        QCOMPARE(awaitTask(downloadAcctFile(kAcctDownloadPath, "x")),
                 (AcctDownloadResult{false, "文件内容为空，请重新导出", ""}));
        service_->on("GET", kAcctDownloadPath, FakeReply::dropped());
        QCOMPARE(awaitTask(downloadAcctFile(kAcctDownloadPath, "x")),
                 (AcctDownloadResult{false, "网络连接失败，请检查网络后重试", ""}));
        QVERIFY(revealed_.isEmpty());
        QVERIFY(QDir(downloads_->path()).isEmpty());
    }

    // A transfer that does not end within the GET limit is a network failure.
    void timeOut() {
        service_->on("GET", kAcctDownloadPath, FakeReply::hanging());
        // The wait of 30 seconds has to outlast the GET limit, or the test would give up before
        // the download reports its failure. The text is the same as for a dropped connection.
        QCOMPARE(awaitTask(downloadAcctFile(kAcctDownloadPath, "x"), std::chrono::seconds(30)),
                 (AcctDownloadResult{false, "网络连接失败，请检查网络后重试", ""}));
    }
};

// Both classes use Q_OBJECT inside a .cpp file, so the moc output has to be included at the end or
// their meta-object code is missing at link time.
MOSS_TEST(TestAcctDownloadSteps, unit)
MOSS_TEST(TestAcctDownload, unit)
#include "test_acct_download.moc"
