#include "service/server/database.h"
#include "service/server/schema.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// A module of this test only; its steps grow as the test says.
int gStepsOffered = 1;

QList<QStringList> probeSchema() {
    const QList<QStringList> all = {
        {QStringLiteral("CREATE TABLE probe_items (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL "
                        "REFERENCES users(id) ON DELETE CASCADE)")},
        {QStringLiteral("ALTER TABLE probe_items ADD COLUMN name TEXT NOT NULL DEFAULT ''")},
    };
    return all.mid(0, gStepsOffered);
}

}  // namespace

MOSS_MODULE_SCHEMA("zz_probe", probeSchema)

// Modules keep schemas of their own, versioned apart from the core tables and from each other.
class TestServiceSchema : public QObject {
    Q_OBJECT

private slots:
    void modulesMigrateOnTheirOwn() {
        TestEnvironment environment;
        QTemporaryDir dir;
        QString error;
        gStepsOffered = 1;
        {
            Database db;
            QVERIFY2(db.open(dir.path(), &error), qPrintable(error));
            QCOMPARE(db.value(QStringLiteral("SELECT version FROM module_schema WHERE module = 'zz_probe'")).toInt(), 1);
            db.run(QStringLiteral("SELECT id, user_id FROM probe_items"));
        }
        // A later build adds a step: only that step runs, the table's rows stay.
        gStepsOffered = 2;
        {
            Database db;
            QVERIFY2(db.open(dir.path(), &error), qPrintable(error));
            QCOMPARE(db.value(QStringLiteral("SELECT version FROM module_schema WHERE module = 'zz_probe'")).toInt(), 2);
            db.run(QStringLiteral("SELECT name FROM probe_items"));
        }
        // An older build refuses a file whose module is newer than it knows, naming the module.
        gStepsOffered = 1;
        {
            Database db;
            QVERIFY(!db.open(dir.path(), &error));
            QVERIFY2(error.contains(QStringLiteral("zz_probe")), qPrintable(error));
        }
        gStepsOffered = 2;
    }
};

MOSS_TEST(TestServiceSchema, unit)
#include "test_service_schema.moc"
