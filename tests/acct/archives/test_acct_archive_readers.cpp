/*
 * Feeds single JSON rows to the readers for reminders, backups and archive records and compares
 * the resulting fields with a table. Each test is a pair: the _data slot lists the rows and the
 * expected values, and the slot of the plain name parses one row and checks it. Besides complete
 * rows, the tables hold rows with missing, null or wrongly typed fields, to fix what the readers
 * fall back to. No service or environment is needed.
 */
#include "core/acct/archives/acct_backup_wire.h"
#include "core/acct/archives/acct_reminders_wire.h"
#include "core/acct/close/acct_year_end_wire.h"
#include "support/test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The archive rooms' rows as the service sends them, read once into what the screens show and
// what they send back.
class TestAcctArchiveReaders : public QObject {
    Q_OBJECT

private slots:
    // A reminder keeps its code and title for the marking only when they are texts: the service
    // refuses anything else, so null goes instead.
    void reminderMarkingValues_data() {
        QTest::addColumn<QByteArray>("row");
        // "<null>" for none.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("done");
        QTest::newRow("as the service sends it")
            << QByteArray(
                   R"({"code":"IT_PREPAY","title":"预缴","detail":"按季","due":"2027-01-15","basis":"个税法",
                              "status":"DONE","done_at":"2026-12-01 09:00:00"})")
            << u"IT_PREPAY"_s << u"预缴"_s << true;
        QTest::newRow("to do")
            << QByteArray(R"({"code":"ARCHIVE_KEEP","title":"保管","status":"TODO","done_at":""})")
            << u"ARCHIVE_KEEP"_s << u"保管"_s << false;
        QTest::newRow("no code") << QByteArray(R"({"title":"无代码"})") << u"<null>"_s << u"无代码"_s
                                 << false;
        // The number 7 is not turned into the text \"7\", and a null title is not turned into an
        // empty one. Both come back as none.
        QTest::newRow("code a number")
            << QByteArray(R"({"code":7,"title":null})") << u"<null>"_s << u"<null>"_s << false;
    }
    void reminderMarkingValues() {
        QFETCH(QByteArray, row);
        QFETCH(QString, code);
        QFETCH(QString, title);
        QFETCH(bool, done);
        const AcctReminderCard card = acctReminderCard(Json::parse(row.constData()));
        // The marker makes a missing value differ from an empty text, which value_or with an empty
        // string would hide.
        QCOMPARE(card.code.value_or(u"<null>"_s), code);
        QCOMPARE(card.sentTitle.value_or(u"<null>"_s), title);
        QCOMPARE(card.done, done);
    }

    // The restore sends the id as a number; the file name carries it as text.
    void backupIds_data() {
        QTest::addColumn<QByteArray>("row");
        // -1 for none.
        QTest::addColumn<qint64>("id");
        // The name is built from the id and the number passed beside the card: id 18 with 5 gives
        // 备份_18_5.json. Without an id its place stays empty, which leaves two underscores in a
        // row.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("confirmName");
        QTest::newRow("as the service sends it")
            << QByteArray(R"({"id":18,"title":"账套备份 2025-01-31 08:30","created_at":"2025-01-31 08:30:00",
                              "size":"12.3 KB","download_url":""})")
            << qint64(18) << u"备份_18_5.json"_s << u"账套备份 2025-01-31 08:30"_s;
        // With a null title the id takes its place, so the name to confirm is \"19\" and not
        // blank.
        QTest::newRow("untitled") << QByteArray(R"({"id":19,"title":null})") << qint64(19)
                                  << u"备份_19_5.json"_s << u"19"_s;
        QTest::newRow("no id") << QByteArray(R"({"title":"备份"})") << qint64(-1) << u"备份__5.json"_s
                               << u"备份"_s;
    }
    void backupIds() {
        QFETCH(QByteArray, row);
        QFETCH(qint64, id);
        QFETCH(QString, fileName);
        QFETCH(QString, confirmName);
        const AcctBackupCard card = acctBackupCard(Json::parse(row.constData()));
        QCOMPARE(card.id.value_or(-1), id);
        // The 5 is the last part of each expected file name in the table.
        QCOMPARE(acctBackupFileName(card, 5), fileName);
        QCOMPARE(card.confirmName, confirmName);
    }

    // Each record lands in one retention group: permanent by keep-until or by kind, else the
    // group its kind keeps that long.
    void archiveRecordGroups_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("heading");
        // -1 for none.
        QTest::addColumn<qint64>("id");
        // A keep-until at the end of 2035 for a 2025 month report falls in the 10-year group.
        QTest::newRow("month report")
            << QByteArray(
                   R"({"id":3,"title":"2025-01 报表","scope":"2025-01","kind":"REPORT_MONTH","year":2025,
                              "keep_until":"2035-12-31","created_at":"2025-02-01 10:00:00","status":"ARCHIVED",
                              "attachment_count":0,"missing_attachments":0})")
            << u"10 年"_s << u"2025-01 报表"_s << qint64(3);
        // This row has no title, so the heading falls back to the scope, \"2025\".
        QTest::newRow("vouchers")
            << QByteArray(R"({"id":4,"scope":"2025","kind":"VOUCHER","keep_until":"2055-12-31"})")
            << u"30 年"_s << u"2025"_s << qint64(4);
        // There is no keep-until here, so the kind alone has to put a yearly report into the
        // permanent group.
        QTest::newRow("year report") << QByteArray(R"({"id":5,"title":"年报","kind":"REPORT_YEAR"})")
                                     << u"长期"_s << u"年报"_s << qint64(5);
        // With neither title nor scope the heading is empty, yet the kind still finds its group. A
        // record without an id is read all the same, with none as its id.
        QTest::newRow("no id") << QByteArray(R"({"kind":"BOOK"})") << u"30 年"_s << QString() << qint64(-1);
    }
    void archiveRecordGroups() {
        QFETCH(QByteArray, row);
        QFETCH(QString, group);
        QFETCH(QString, heading);
        QFETCH(qint64, id);
        const Json parsed = Json::parse(row.constData());
        const AcctArchiveRecord record = acctArchiveRecordOf(parsed);
        QCOMPARE(record.group, group);
        QCOMPARE(record.heading, heading);
        QCOMPARE(record.id.value_or(-1), id);
        // The record must carry the same subtitle lines that the separate function builds from the
        // raw row, so the two cannot drift apart.
        QCOMPARE(record.subtitleLines, acctArchiveSubtitleLines(parsed));
        // The record has to appear under its own group and under none of the other labels. A
        // record that matched two groups would be shown twice, and one that matched none would
        // vanish from the screen.
        QCOMPARE(acctArchiveGroupRecords({record}, group).size(), 1);
        for (const QString& other : acctArchiveGroupLabels())
            if (other != group) QVERIFY(acctArchiveGroupRecords({record}, other).isEmpty());
    }
};

MOSS_TEST(TestAcctArchiveReaders, unit)
#include "test_acct_archive_readers.moc"
