/*
 * Runs the repository's include checker over small generated trees and over the repository itself,
 * and checks both its exit code and what it reports. All the runs happen once, in initTestCase,
 * which writes a tree per case, hands every script path to one Python process and files the
 * results under the case names. The test methods after it only look results up. Results are
 * matched to names by position, so the list of scripts and names_ must grow in step.
 */
#include "base/json_util.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

// The include checker on small trees of its own: service modules reach each other only through
// their published `_api.h`, never in a cycle; service/server includes no module; an engine includes
// only the base library and itself.
class TestServiceBoundaries : public QObject {
    Q_OBJECT

private:
    // The -1 matches neither 0 nor 1, so a name with no stored outcome, for which QHash::value
    // returns a default Outcome, fails the comparisons below.
    struct Outcome {
        int exitCode = -1;
        QString errors;
    };

    // `name` is both the row's tag and its key in outcomes_, so it must be unique and differ from
    // "api cycle" and "repository". `from` is the file that gets written and also the path the
    // errors must mention. `why` is a fragment of the expected message, used only when `accepted`
    // is false.
    struct IncludeCase {
        const char* name;
        const char* from;
        const char* include;
        bool accepted;
        const char* why;
    };

    // Read twice, by initTestCase to build the trees and by includes_data to make the rows. Using
    // one table for both keeps the tags and the stored outcomes the same.
    static QList<IncludeCase> includeCases() {
        return {
            {"own module", "service/acct/routes/a.cpp", "service/acct/store/b.h", true, ""},
            {"core", "service/acct/a.cpp", "service/server/b.h", true, ""},
            {"base", "service/acct/a.cpp", "base/money.h", true, ""},
            {"another module's api", "service/acct/a.cpp", "service/ledger/ledger_api.h", true, ""},
            {"another module's header", "service/acct/a.cpp", "service/ledger/ledgers.h", false,
             "service/ledger/ledger_api.h"},
            {"the other way", "service/ledger/ledgers.cpp", "service/acct/store/voucher_store.h", false,
             "service/acct/acct_api.h"},
            {"core includes a module", "service/server/routes.cpp", "service/auth/auth_api.h", false,
             "beneath every module"},
            {"engine reaches its store", "service/acct/engine/voucher.cpp", "service/acct/store/voucher_store.h",
             false, "engine"},
            {"engine reaches core", "service/acct/engine/voucher.cpp", "service/server/database.h", false, "engine"},
            {"engine itself", "service/acct/engine/voucher.cpp", "service/acct/engine/chart.h", true, ""},
            {"client code", "service/acct/a.cpp", "core/foundation/net/http_service.h", false,
             "share only the base library"},
            {"foundation includes an area", "src/core/foundation/session/a.cpp", "core/ledger/b.h", false,
             "foundation lies beneath"},
            {"foundation includes foundation", "src/core/foundation/session/a.cpp", "core/foundation/net/b.h",
             true, ""},
            {"an area includes foundation", "src/core/ledger/a.cpp", "core/foundation/session/b.h", true, ""},
        };
    }

    // Runs the checker once per script, all in one interpreter (starting one costs about as much
    // as a check): each run sees its own script's path as the repository's, as when run alone.
    static constexpr const char* kDriver = R"(
import contextlib, io, json, runpy, sys
scripts = sys.argv[1:]
results = []
for script in scripts:
    errors = io.StringIO()
    code = 0
    sys.argv = [script]
    with contextlib.redirect_stderr(errors):
        try:
            runpy.run_path(script, run_name="__main__")
        except SystemExit as stop:
            code = stop.code if isinstance(stop.code, int) else 1
    results.append({"exit": code, "errors": errors.getvalue()})
json.dump(results, sys.stdout)
)";

    QTemporaryDir trees_;
    QStringList names_;  // one per checker run, in order
    // Filled once by initTestCase and only read after that.
    QHash<QString, Outcome> outcomes_;

    // Writes a tree holding the repository's checker, base/money.h and `files` (path → text);
    // returns the path of its checker.
    QString writeTree(const QString& name, const QList<std::pair<QString, QString>>& files) {
        // Trees are numbered by the names recorded so far: the first goes into "0" and the cycle,
        // after 14 table cases, into "14". The name must therefore be appended only after this
        // line, or the numbering shifts. Numbers also keep the spaces and apostrophes of case
        // names out of paths.
        const QString root = trees_.filePath(QString::number(names_.size()));
        const auto write = [&root](const QString& path, const QByteArray& text) {
            const QString full = root + u'/' + path;
            QDir().mkpath(QFileInfo(full).absolutePath());
            QFile file(full);
            if (file.open(QIODevice::WriteOnly)) file.write(text);
        };
        // The checker is copied into the tree because it works from its own location; run from the
        // source directory, it would judge the real repository instead.
        QFile script(QStringLiteral(MOSS_SOURCE_DIR "/scripts/check_includes"));
        if (script.open(QIODevice::ReadOnly)) write(QStringLiteral("scripts/check_includes"), script.readAll());
        write(QStringLiteral("src/base/money.h"), "#pragma once\n");
        for (const auto& [path, text] : files) write(path, text.toUtf8());
        names_.append(name);
        return root + QStringLiteral("/scripts/check_includes");
    }

private slots:
    // Qt runs this before the other tests, and a failed check here keeps them from running at all.
    void initTestCase() {
        QVERIFY(trees_.isValid());
        QStringList scripts;
        for (const IncludeCase& c : includeCases()) {
            const QString include = QString::fromUtf8(c.include);
            QList<std::pair<QString, QString>> files{
                {QString::fromUtf8(c.from), QStringLiteral("#include \"%1\"\n").arg(include)}};
            // Puts a file behind the include. Paths under service/ start at the tree's root and
            // those under core/ start at src/; base/money.h is in the tree already.
            if (include.startsWith(u"service/")) files.append({include, QStringLiteral("#pragma once\n")});
            if (include.startsWith(u"core/"))
                files.append({QStringLiteral("src/") + include, QStringLiteral("#pragma once\n")});
            scripts.append(writeTree(QString::fromUtf8(c.name), files));
        }
        scripts.append(writeTree(QStringLiteral("api cycle"),
                                 {{QStringLiteral("service/a/a_api.h"), QStringLiteral("#include \"service/b/b_api.h\"\n")},
                                  {QStringLiteral("service/b/b_api.h"), QStringLiteral("#include \"service/a/a_api.h\"\n")}}));
        // The repository needs no tree, so its name is added by hand, in the same position as its
        // script.
        names_.append(QStringLiteral("repository"));
        scripts.append(QStringLiteral(MOSS_SOURCE_DIR "/scripts/check_includes"));

        QProcess process;
        // With -c, Python's sys.argv[0] is "-c" itself, so the driver's sys.argv[1:] holds exactly
        // the scripts.
        process.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(kDriver)} + scripts);
        QVERIFY(process.waitForFinished(-1));
        // A refusing checker does not make this non-zero, since the driver catches SystemExit.
        // Another exception escaping from a script does, and its trace is shown.
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        // Stdout must hold the JSON alone. The driver captures only stderr, so anything a checker
        // printed to stdout would end up in front of the array and break the parse.
        const std::optional<Json> results = json::parse(process.readAllStandardOutput());
        QVERIFY(results && results->is_array());
        // Must come before the loop, which indexes the results by position in names_.
        QCOMPARE(qsizetype(results->size()), names_.size());
        for (qsizetype i = 0; i < names_.size(); ++i) {
            const Json& result = (*results)[size_t(i)];
            outcomes_.insert(names_.at(i), {int(json::integerOr(result, "exit", -1)), json::text(result, "errors")});
        }
    }

    void includes_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("why");
        for (const IncludeCase& c : includeCases())
            QTest::newRow(c.name) << QString::fromUtf8(c.from) << c.accepted << QString::fromUtf8(c.why);
    }
    void includes() {
        QFETCH(QString, from);
        QFETCH(bool, accepted);
        QFETCH(QString, why);
        QVERIFY(outcomes_.contains(QString::fromUtf8(QTest::currentDataTag())));
        const Outcome outcome = outcomes_.value(QString::fromUtf8(QTest::currentDataTag()));
        QCOMPARE(outcome.exitCode, accepted ? 0 : 1);
        if (!accepted) {
            // The exit code alone would also accept a refusal for the wrong reason, so the errors
            // must name the offending file and the rule. For "another module's header" that means
            // service/acct/a.cpp and service/ledger/ledger_api.h.
            QVERIFY2(outcome.errors.contains(from), qPrintable(outcome.errors));
            QVERIFY2(outcome.errors.contains(why), qPrintable(outcome.errors));
        }
    }

    // Two modules that include each other's published headers form a cycle.
    void apiCycleIsRefused() {
        const Outcome outcome = outcomes_.value(QStringLiteral("api cycle"));
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.errors.contains(u"include cycle"), qPrintable(outcome.errors));
    }

    // The repository itself passes.
    void repositoryPasses() {
        const Outcome outcome = outcomes_.value(QStringLiteral("repository"));
        QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.errors));
    }
};

MOSS_TEST(TestServiceBoundaries, unit)
#include "test_service_boundaries.moc"
