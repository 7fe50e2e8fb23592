#include "platform/loader_tables.h"
#include "support/test_registry.h"

#include <QFile>
#include <QLibrary>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct MappedPages {
    qint64 residentKiB = 0;
    qint64 privateDirtyKiB = 0;
};

// What the process holds of the files whose path contains `name`, from /proc/self/smaps.
MappedPages mappedPagesOf(const QByteArray& name) {
    MappedPages pages;
    QFile smaps(u"/proc/self/smaps"_s);
    if (!smaps.open(QIODevice::ReadOnly)) return pages;
    bool inFile = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty()) continue;
        if (fields.first().contains('-') && !fields.first().endsWith(':')) {
            inFile = fields.size() >= 6 && fields.last().contains(name);
        } else if (inFile && fields.size() >= 2) {
            if (fields.first() == "Rss:") pages.residentKiB += fields.at(1).toLongLong();
            if (fields.first() == "Private_Dirty:") pages.privateDirtyKiB += fields.at(1).toLongLong();
        }
    }
    return pages;
}

}  // namespace

// The relocation tables the loader read once are given back; the libraries work on.
class TestLoaderTables : public QObject {
    Q_OBJECT

private slots:
    void aLoadedLibrarysTablesLeaveTheProcessAndItWorksOn() {
#ifndef __linux__
        QSKIP("the loader's tables are given back on Linux only");
#endif
        // A library the tests do not link: its load reads its relocation tables (a quarter of a
        // megabyte) into the process now.
        QLibrary charts(u"Qt6Charts"_s, 6);
        QVERIFY2(charts.load(), qPrintable(charts.errorString()));
        const MappedPages before = mappedPagesOf("libQt6Charts");

        QVERIFY(releaseLoaderTables() > 0);

        const MappedPages after = mappedPagesOf("libQt6Charts");
        QVERIFY2(after.residentKiB <= before.residentKiB - 128,
                 qPrintable(u"%1 KiB before, %2 after"_s.arg(before.residentKiB).arg(after.residentKiB)));
        // What the loader wrote (the relocated pointers, the bound calls) stays: it is no file's.
        QCOMPARE(after.privateDirtyKiB, before.privateDirtyKiB);
        // Its symbols are still found, and a library loaded afterwards is bound against it and the
        // others as before.
        QVERIFY(charts.resolve("_ZN6QChart16staticMetaObjectE"));
        QLibrary speech(u"Qt6TextToSpeech"_s, 6);
        QVERIFY2(speech.load(), qPrintable(speech.errorString()));
        QVERIFY(speech.resolve("_ZN13QTextToSpeech16staticMetaObjectE"));

        // Asked again, it covers the same tables; nothing it gave back comes back meanwhile.
        QVERIFY(releaseLoaderTables() > 0);
        QVERIFY(mappedPagesOf("libQt6Charts").residentKiB <= after.residentKiB);
    }
};

MOSS_TEST(TestLoaderTables, unit)
#include "test_loader_tables.moc"
