#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// The routes as service/README.md lists them against the route table the service really serves:
// every route of every module has its row, and every row names a route that is served.
class TestAcctRoutesReadme : public QObject {
    Q_OBJECT

    // A path as both sides write it: without its query ("?phone="), each parameter "{}" whatever
    // its name.
    static QString shape(QString path) {
        static const QRegularExpression parameter(u"\\{[^}]*\\}"_s);
        path = path.section(u'?', 0, 0);
        return path.replace(parameter, u"{}"_s);
    }

private slots:
    void everyRouteIsListed() {
        TestEnvironment environment;
        ServiceHarness service;
        QVERIFY2(service.isOpen(), qPrintable(service.error()));
        QFile readme(QStringLiteral(MOSS_SOURCE_DIR "/service/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        static const QRegularExpression row(u"^\\| (GET|POST|PUT|DELETE|PATCH) (/mosstally\\S*) \\| ([^|]*)\\|"_s,
                                            QRegularExpression::MultilineOption);
        QSet<QString> listed;
        // Routes served only under a test option ("owner, only with `--test-downloads`").
        QSet<QString> testOnly;
        for (const QRegularExpressionMatch& match : row.globalMatch(QString::fromUtf8(readme.readAll()))) {
            const QString text = match.captured(1) + u' ' + shape(match.captured(2));
            listed.insert(text);
            if (match.captured(3).contains(u"only with `--"_s)) testOnly.insert(text);
        }

        QStringList unlisted;
        QSet<QString> served;
        for (const Routes::Listed& route : service.routes().listed()) {
            const QString text = QString::fromLatin1(route.method) + u' ' + shape(route.path);
            served.insert(text);
            if (!listed.contains(text)) unlisted << text;
        }
        unlisted.sort();
        QVERIFY2(unlisted.isEmpty(), qPrintable(unlisted.join(u", ")));
        // The scan reads the table it means to.
        QVERIFY(served.contains(u"POST /mosstally/api/acct/voucher/reverse"_s));
        QVERIFY(served.contains(u"GET /mosstally/api/acct/download/{}"_s));
        QVERIFY(served.contains(u"POST /mosstally/bill/import"_s));

        QStringList stale;
        for (const QString& text : std::as_const(listed))
            if (!served.contains(text) && !testOnly.contains(text)) stale << text;
        stale.sort();
        QCOMPARE(stale, QStringList());
    }
};

MOSS_TEST(TestAcctRoutesReadme, unit)

#include "test_acct_routes_readme.moc"
