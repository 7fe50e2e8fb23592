#include "support/test_registry.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

// Every statement on the table `records` is the record store's, so a rule of a record's save holds
// on every road that writes one: no other source of the service writes the table, and another
// module reads it only where it joins a table of its own to it. The few such places are named here
// with the reason they stand where they do.
class TestRecordsOneStore : public QObject {
    Q_OBJECT

private slots:
    void onlyTheRecordStoreTouchesTheTable() {
        // Paths under service/, and why each may name the table.
        const QHash<QString, QString> allowed{
            {u"record/record_store.cpp"_s, u"the store itself"_s},
            {u"server/schema.cpp"_s, u"the table's own schema steps"_s},
            {u"attachment/attachment_module.cpp"_s,
             u"its triggers keep has_attachment in step with its references"_s},
            {u"attachment/attachment_store.cpp"_s, u"joins its references to the records they hold"_s},
            {u"ledger/ledgers.cpp"_s, u"joins a record to the ledger it lies in"_s},
            {u"ledger/ledger_access.cpp"_s, u"joins a record to the ledger it lies in"_s},
        };
        // And of those, the ones that may write it.
        const QSet<QString> writers{u"record/record_store.cpp"_s, u"server/schema.cpp"_s,
                                    u"attachment/attachment_module.cpp"_s};
        static const QRegularExpression statement(u"\\b(?:FROM|INTO|UPDATE|JOIN|TABLE|ON)\\s+records\\b"_s);
        static const QRegularExpression write(
            u"\\b(?:INSERT\\s+INTO|REPLACE\\s+INTO|UPDATE|DELETE\\s+FROM)\\s+records\\b"_s);
        const QString root = QStringLiteral(MOSS_SOURCE_DIR "/service/");
        QStringList found;
        QDirIterator files(root, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            const QString name = path.mid(root.size());
            if (!statement.match(text).hasMatch()) continue;
            found << name;
            QVERIFY2(allowed.contains(name),
                     qPrintable(name + u" holds SQL on records outside the record store"_s));
            QVERIFY2(!write.match(text).hasMatch() || writers.contains(name),
                     qPrintable(name + u" writes records outside the record store"_s));
        }
        QVERIFY2(found.contains(u"record/record_store.cpp"_s), qPrintable(found.join(u", "_s)));
    }
};

MOSS_TEST(TestRecordsOneStore, unit)
#include "test_records_one_store.moc"
