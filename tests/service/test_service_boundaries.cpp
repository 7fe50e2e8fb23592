#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The include checker on small trees of its own: service modules reach each other only through
// their published `_api.h`, never in a cycle; service/core includes no module; an engine includes
// only the base library and itself.
class TestServiceBoundaries : public QObject {
    Q_OBJECT

private:
    struct Outcome {
        int exitCode = -1;
        QString errors;
    };

    // Runs the repository's checker over a tree holding `files` (path → text) and base/money.h.
    static Outcome check(const QList<std::pair<QString, QString>>& files) {
        QTemporaryDir dir;
        const auto write = [&dir](const QString& path, const QByteArray& text) {
            const QString full = dir.filePath(path);
            QDir().mkpath(QFileInfo(full).absolutePath());
            QFile file(full);
            if (file.open(QIODevice::WriteOnly)) file.write(text);
        };
        QFile script(QStringLiteral(MOSS_SOURCE_DIR "/scripts/check_includes"));
        if (!script.open(QIODevice::ReadOnly)) return {};
        write(QStringLiteral("scripts/check_includes"), script.readAll());
        write(QStringLiteral("src/base/money.h"), "#pragma once\n");
        for (const auto& [path, text] : files) write(path, text.toUtf8());
        QProcess process;
        process.start(QStringLiteral("python3"), {dir.filePath(QStringLiteral("scripts/check_includes"))});
        process.waitForFinished(-1);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

private slots:
    void includes_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("include");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("why");
        QTest::newRow("own module") << "service/acct/routes/a.cpp" << "service/acct/store/b.h" << true << "";
        QTest::newRow("core") << "service/acct/a.cpp" << "service/core/b.h" << true << "";
        QTest::newRow("base") << "service/acct/a.cpp" << "base/money.h" << true << "";
        QTest::newRow("another module's api") << "service/acct/a.cpp" << "service/ledger/ledger_api.h" << true << "";
        QTest::newRow("another module's header") << "service/acct/a.cpp" << "service/ledger/ledgers.h" << false
                                                 << "service/ledger/ledger_api.h";
        QTest::newRow("the other way") << "service/ledger/ledgers.cpp" << "service/acct/store/voucher_store.h"
                                       << false << "service/acct/acct_api.h";
        QTest::newRow("core includes a module") << "service/core/routes.cpp" << "service/auth/auth_api.h" << false
                                                << "beneath every module";
        QTest::newRow("engine reaches its store") << "service/acct/engine/voucher.cpp"
                                                  << "service/acct/store/voucher_store.h" << false << "engine";
        QTest::newRow("engine reaches core") << "service/acct/engine/voucher.cpp" << "service/core/database.h"
                                             << false << "engine";
        QTest::newRow("engine itself") << "service/acct/engine/voucher.cpp" << "service/acct/engine/chart.h" << true
                                       << "";
        QTest::newRow("client code") << "service/acct/a.cpp" << "core/foundation/net/http_service.h" << false
                                     << "share only the base library";
        QTest::newRow("foundation includes an area")
            << "src/core/foundation/session/a.cpp" << "core/ledger/b.h" << false << "foundation lies beneath";
        QTest::newRow("foundation includes foundation")
            << "src/core/foundation/session/a.cpp" << "core/foundation/net/b.h" << true << "";
        QTest::newRow("an area includes foundation")
            << "src/core/ledger/a.cpp" << "core/foundation/session/b.h" << true << "";
    }
    void includes() {
        QFETCH(QString, from);
        QFETCH(QString, include);
        QFETCH(bool, accepted);
        QFETCH(QString, why);
        QList<std::pair<QString, QString>> files{{from, QStringLiteral("#include \"%1\"\n").arg(include)}};
        if (include.startsWith(u"service/")) files.append({include, QStringLiteral("#pragma once\n")});
        if (include.startsWith(u"core/")) files.append({QStringLiteral("src/") + include, QStringLiteral("#pragma once\n")});
        const Outcome outcome = check(files);
        QCOMPARE(outcome.exitCode, accepted ? 0 : 1);
        if (!accepted) {
            QVERIFY2(outcome.errors.contains(from), qPrintable(outcome.errors));
            QVERIFY2(outcome.errors.contains(why), qPrintable(outcome.errors));
        }
    }

    // Two modules that include each other's published headers form a cycle.
    void apiCycleIsRefused() {
        const Outcome outcome = check({{QStringLiteral("service/a/a_api.h"), QStringLiteral("#include \"service/b/b_api.h\"\n")},
                                       {QStringLiteral("service/b/b_api.h"), QStringLiteral("#include \"service/a/a_api.h\"\n")}});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.errors.contains(u"include cycle"), qPrintable(outcome.errors));
    }

    // The repository itself passes.
    void repositoryPasses() {
        QProcess process;
        process.start(QStringLiteral("python3"), {QStringLiteral(MOSS_SOURCE_DIR "/scripts/check_includes")});
        process.waitForFinished(-1);
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    }
};

MOSS_TEST(TestServiceBoundaries, unit)
#include "test_service_boundaries.moc"
