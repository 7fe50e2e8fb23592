#include "core/ledger/ledger_share.h"
#include "core/ledger/ledger_share_wire.h"
#include "support/test_registry.h"

#include <QTest>

// A log entry read once into its typed row.
class TestLedgerShareLogRows : public QObject {
    Q_OBJECT

private slots:
    void rowsAreReadOnce() {
        const LedgerShareLogRow full = ledgerShareLogRowFrom(
            json::parse(
                QByteArray(
                    R"({"id":"12","action":"write","module":"记账","at":"2026-12-14 09:12:05","content":"新增","ledger_name":"店铺"})"))
                .value());
        QCOMPARE(full.id, std::optional<qint64>(12));
        QCOMPARE(full.action, QStringLiteral("write"));
        QCOMPARE(full.module, QStringLiteral("记账"));
        QCOMPARE(full.at, QStringLiteral("2026-12-14 09:12:05"));
        QCOMPARE(full.content, QStringLiteral("新增"));
        QCOMPARE(full.ledgerName, std::optional<QString>(QStringLiteral("店铺")));

        // An id below 1 or not a number cannot be deleted; a null ledger name is none, an empty one is "".
        const LedgerShareLogRow bare =
            ledgerShareLogRowFrom(json::parse(QByteArray(R"({"id":0,"ledger_name":null})")).value());
        QVERIFY(!bare.id);
        QVERIFY(!bare.ledgerName);
        QVERIFY(!ledgerShareLogRowFrom(json::parse(QByteArray(R"({"id":"x"})")).value()).id);
        QCOMPARE(ledgerShareLogRowFrom(json::parse(QByteArray(R"({"ledger_name":""})")).value()).ledgerName,
                 std::optional<QString>(QString()));
    }
};

MOSS_TEST(TestLedgerShareLogRows, unit)
#include "test_ledger_share_log_rows.moc"
