#include "base/app_error.h"
#include "core/bill/bill_file.h"
#include "core/profile/export_archive.h"
#include "support/fake_service.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/account/login_page.h"
#include "ui/home/home_page.h"
#include "ui/kit/navigator.h"
#include "ui/shell/main_window.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kScreenLibrariesPhone = u"13800138000"_s;

bool mapped(const char* library) {
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains(library);
}

}  // namespace

// The libraries that only some screens need come into the process with those screens: Qt Charts
// with the statistics tab, libzip with the first workbook read, libxlsxwriter with the first
// export; the login page has none of them, and
// draws with one CJK face.
class TestScreenLibraries : public QObject {
    Q_OBJECT

private slots:
    // Runs first: the process has shown no other screen yet.
    // Where the application's first family, Noto Sans CJK, is installed, the login page reads its
    // regular collection only: its one bold text, the title, is the regular face emboldened.
    void theLoginPageReadsOneCjkCollection() {
        if (!QFile::exists(u"/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"_s))
            QSKIP("Noto Sans CJK is not installed here");
        PageTestBed bed;
        QVERIFY(bed.open(new LoginPage(bed.loginManager())));
        bed.window()->grab();
        QVERIFY(mapped("NotoSansCJK-Regular.ttc"));
        QVERIFY(!mapped("NotoSansCJK-Bold.ttc"));
    }

    void chartsComeWithTheStatisticsTab() {
        PageTestBed bed;
        QVERIFY(bed.open(new LoginPage(bed.loginManager())));
        bed.window()->grab();
        QVERIFY(!mapped("libQt6Charts.so"));
        QVERIFY(!mapped("libmoss_stats.so"));

        bed.signIn(kScreenLibrariesPhone);
        bed.service().on("GET", u"*"_s, FakeReply::envelope(1000, Json::array()));
        auto* home = new HomePage(kScreenLibrariesPhone, bed.loginManager());
        bed.navigator()->replaceAll(home);
        // The home screen opens on the statistics tab, which the shell builds from its library.
        QVERIFY(home->statsTab());
        QCOMPARE(home->statsTab()->metaObject()->className(), "StatsTab");
        QVERIFY(mapped("libQt6Charts.so"));
        QVERIFY(!mapped("libzip.so"));

        // Bold text is the regular face emboldened: the home, with its bold headings and figures,
        // reads the regular CJK collection only, and every text of its widgets asks for a weight
        // that draws as asked (regular up to 500, bold from 700; one between would draw regular).
        bed.window()->grab();
        if (QFile::exists(u"/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"_s))
            QVERIFY(!mapped("NotoSansCJK-Bold.ttc"));
        int bold = 0;
        for (const QWidget* widget : home->findChildren<QWidget*>()) {
            const int weight = widget->font().weight();
            QVERIFY2(weight <= QFont::Medium || weight >= QFont::Bold,
                     qPrintable(u"%1 asks for weight %2"_s.arg(widget->objectName()).arg(weight)));
            if (weight >= QFont::Bold && widget->isVisible()) ++bold;
        }
        QVERIFY(bold > 0);
    }

    void libzipComesWithTheFirstWorkbook() {
        QVERIFY(!mapped("libzip.so"));
        QVERIFY_THROWS_EXCEPTION(FormatError, extractXlsx("not a workbook"));
        QVERIFY(mapped("libzip.so"));
    }

    // After the workbook test, which brings libzip.
    void theWorkbookWriterComesWithTheFirstExport() {
        QVERIFY(!mapped("libxlsxwriter.so"));
        QCOMPARE(injectFreezePane("not a workbook"), QByteArray("not a workbook"));
        QVERIFY(mapped("libxlsxwriter.so"));
    }
};

MOSS_GUI_TEST(TestScreenLibraries, ui)
#include "test_screen_libraries.moc"
