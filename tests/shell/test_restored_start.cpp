#include "core/foundation/session/device_info_reporter.h"
#include "core/foundation/session/login_manager.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/home/home_page.h"
#include "ui/kit/navigator.h"
#include "ui/shell/main_window.h"
#include "ui/shell/splash_gate.h"

#include <QApplication>
#include <QMap>
#include <QTest>
#include <QWidget>

namespace {

const QString kRestoredStartPhone = QStringLiteral("13800138000");
const QString kRestoredStartRefreshPath = QStringLiteral("/mosstally/api/auth/refresh");

// Every widget shown as a window of its own while it watches.
class ShownWindows : public QObject {
public:
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    QStringList shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && !qobject_cast<MainWindow*>(widget))
                shown.append(
                    QStringLiteral("%1 %2 (%3x%4)")
                        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                        .arg(widget->width())
                        .arg(widget->height()));
        }
        return false;
    }
};

}  // namespace

// A start with a session kept from the last run: the home screen comes up in the main window
// alone, without any helper widget flashing up as a window of its own, and each of the start's
// reads goes out once.
class TestRestoredStart : public QObject {
    Q_OBJECT

private slots:
    void restoredStartShowsOneWindowAndReadsOnce() {
        PageTestBed bed(PageTestBedOptions{.logLevel = LogLevel::info});
        {
            LoginManager writer;
            awaitTask(writer.saveLoginState(kRestoredStartPhone,
                                            {.accessToken = QStringLiteral("acc-old"),
                                             .accessTokenExpire = QStringLiteral("2099-01-01 08:00:00"),
                                             .refreshToken = QStringLiteral("ref-old"),
                                             .refreshTokenExpire = QStringLiteral("2099-01-30 08:00:00")}));
        }
        FakeService& service = bed.service();
        service.on("POST", kRestoredStartRefreshPath,
                   FakeReply::envelope(1000, {{"access_token", "acc-new"},
                                              {"refresh_token", "ref-new"},
                                              {"access_token_expire", "2099-01-01 10:00:00"},
                                              {"refresh_token_expire", "2099-02-01 08:00:00"}}));
        service.on("POST", DeviceInfoReporter::kPath, FakeReply::envelope(1000));
        service.on("GET", QStringLiteral("*"), FakeReply::envelope(1000, Json::array()));

        ShownWindows windows;
        QVERIFY(bed.open(new SplashGate()));
        QTRY_VERIFY(qobject_cast<HomePage*>(bed.navigator()->top()));
        // The start's reads: the statistics of the week and the unread counts among them.
        QTRY_VERIFY(bed.sentCount(QStringLiteral("/mosstally/record/list/13800138000")) >= 1);
        QTRY_VERIFY(service.requests().size() >= 8);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

        QVERIFY2(windows.shown.isEmpty(), qPrintable(windows.shown.join(u'\n')));
        QCOMPARE(readsTwice(service), QStringList());
        // The records tab is built when first shown; it and the ledger kinds read the ledger list
        // each their own way, from one request.
        const QString ledgerList = QStringLiteral("/mosstally/ledger/list/13800138000");
        QCOMPARE(bed.sentCount(ledgerList), 0);
        auto* home = qobject_cast<HomePage*>(bed.navigator()->top());
        home->handleTabTap(HomePage::kRecordTab);
        QTRY_COMPARE(bed.sentCount(ledgerList), 1);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        QCOMPARE(bed.sentCount(ledgerList), 1);
        QVERIFY2(windows.shown.isEmpty(), qPrintable(windows.shown.join(u'\n')));
    }

private:
    // The reads sent more than once, each with its count.
    static QStringList readsTwice(const FakeService& service) {
        QMap<QString, int> reads;
        for (const FakeRequest& request : service.requests())
            if (request.method == "GET") ++reads[request.path + u'?' + request.query];
        QStringList twice;
        for (auto it = reads.cbegin(); it != reads.cend(); ++it)
            if (it.value() > 1) twice.append(QStringLiteral("%1 × %2").arg(it.key()).arg(it.value()));
        return twice;
    }
};

MOSS_GUI_TEST(TestRestoredStart, ui)
#include "test_restored_start.moc"
