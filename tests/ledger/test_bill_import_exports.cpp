#include "core/bill/bill_file.h"
#include "core/bill/bill_import.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/service_process.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTest>
#include <cmath>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The bills as users' bank and payment apps and hand-kept sheets export them, with what each line
// must become (truth.json beside each set's files): the first set, a later one of newer bills, and a
// third of statements and sheets (debit and credit, DR/CR, foreign currencies, a title above the
// header, formulas, summaries, quoted cells).
const QStringList kExportedBillSets{QStringLiteral(MOSS_LEDGER_TEST_DATA "/exported_bills"),
                                    QStringLiteral(MOSS_LEDGER_TEST_DATA "/exported_bills_2"),
                                    QStringLiteral(MOSS_LEDGER_TEST_DATA "/exported_bills_3")};

// One line of a bill's truth. kind: "S" stored (or, with altFailed, a failure with a reason: a
// stored amount must then be the one given), "F" failed with a reason, "K" skipped with a reason,
// "FK" either, "B" (blanks or separators) passed over or skipped, never stored, never failed.
struct ExportLine {
    QString key;
    int row = 0;
    QString kind;
    QString date;
    // "HH:mm", or empty: not checked.
    QString time;
    bool isExpense = true;
    qint64 cents = 0;
    // A fragment of the description, and the category; empty: not checked.
    QString description;
    QString category;
    bool altFailed = false;
};

struct ExportBill {
    QString name;
    // The folder of its set.
    QString dir;
    QString file;
    QString format;
    QString ledger;
    bool refused = false;
    // A refusal is right, and reading it as its lines say is right too (and better).
    bool readIsRight = false;
    // The bill imported before it into the same ledger.
    QString after;
    // The ledger is another user's, shared with the importer "write" or "read".
    QString shared;
    QList<ExportLine> lines;
};

QList<ExportBill> exportBills() {
    QList<ExportBill> bills;
    for (const QString& dir : kExportedBillSets) {
        QFile file(dir + u"/truth.json"_s);
        if (!file.open(QIODevice::ReadOnly)) qFatal("the bills' truth cannot be read");
        const std::optional<Json> all = json::parse(file.readAll());
        if (!all || !all->is_array()) qFatal("the bills' truth is not a list");
        for (const Json& b : *all) {
            ExportBill bill{.name = json::text(b, "name"),
                            .dir = dir,
                            .file = json::text(b, "file"),
                            .format = json::text(b, "fmt"),
                            .ledger = json::text(b, "ledger"),
                            .refused = json::isTrue(b, "refuse"),
                            .readIsRight = json::isTrue(b, "alt_read"),
                            .after = json::text(b, "after"),
                            .shared = json::text(b, "shared"),
                            .lines = {}};
            for (const auto& [key, t] : json::member(b, "truth").items()) {
                const QString name = QString::fromStdString(key);
                ExportLine line{.key = name,
                                .row = name.section(u'!', -1).toInt(),
                                .kind = json::text(t, "kind"),
                                .date = json::text(t, "date"),
                                .time = json::text(t, "time"),
                                .isExpense = json::text(t, "dir") != u"I"_s,
                                .cents = 0,
                                .description = json::text(t, "desc"),
                                .category = json::text(t, "cat"),
                                .altFailed = json::text(t, "alt") == u"F"_s};
                if (const std::optional<double> amount = json::number(json::member(t, "amount")))
                    line.cents = std::llround(*amount * 100);
                bill.lines << line;
            }
            bills << bill;
        }
    }
    return bills;
}

// A record the import wrote, as the database holds it.
struct StoredExport {
    QString date;
    QString time;
    bool isExpense = true;
    qint64 cents = 0;
    QString description;
    QString category;
};

QString shownStored(const StoredExport& r) {
    return u"%1 %2 %3 %4 [%5] %6"_s.arg(r.date, r.time, r.isExpense ? u"支出"_s : u"收入"_s)
        .arg(r.cents)
        .arg(r.description.left(40), r.category);
}

bool matches(const ExportLine& line, const StoredExport& r) {
    return r.date == line.date && (line.time.isEmpty() || r.time == line.time) &&
           r.isExpense == line.isExpense && r.cents == line.cents &&
           (line.description.isEmpty() || r.description.contains(line.description)) &&
           (line.category.isEmpty() || r.category == line.category);
}

}  // namespace

// Bills exported by banks and payment apps and kept by hand (GBK and UTF-8 text, CSV with quotes
// and footers, TAB text, workbooks old and new, shared ledgers, a bill imported over an earlier
// one), each read by the client's own file reader and sent by its own request to the real service:
// every line after the header is what its truth says (stored with its day, time, direction, amount,
// description and category; failed with a reason; skipped with a reason), nothing else is stored or
// named, and "total" counts stored, failed and skipped; a bill that must be refused stores nothing.
class TestBillImportExports : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::unique_ptr<ServiceProcessSettings> settings_;
    QString token_;
    int phones_ = 0;

    QString nextPhone() { return u"136100%1"_s.arg(phones_++, 5, 10, QChar(u'0')); }

    // Shares the owner's ledger with the importer, with that permission.
    bool share(const QString& owner, const QString& ownerToken, qint64 ledger, const QString& importer,
               const QString& permission) {
        return service_.shareLedger(owner, ownerToken, ledger, importer, permission) > 0;
    }

    BillFileRead read(const ExportBill& bill) {
        return awaitTask([](QString path, QString format) -> QCoro::Task<BillFileRead> {
            co_return co_await readBillFile(path, format);
        }(bill.dir + u"/files/"_s + bill.file, bill.format));
    }

    BillImportReply import(const ExportBill& bill, const QString& phone, const QString& ledger,
                           std::optional<qint64> ledgerId) {
        const BillFileRead file = read(bill);
        if (file.outcome != BillFileRead::Outcome::read) return {};
        return awaitTask(postBillImport({.phone = phone,
                                         .ledger = ledger,
                                         .ledgerId = ledgerId,
                                         .fileName = bill.file,
                                         .fileFormat = bill.format,
                                         .content = file.content,
                                         .contentEncoding = file.encoding}));
    }

    QList<StoredExport> storedAfter(qint64 ledger, qint64 afterId) const {
        const QString rows =
            service_
                .queryValue(
                    u"SELECT group_concat(record_date || char(31) || record_time || char(31) || is_expense "
                    "|| char(31) || amount_micros || char(31) || description || char(31) || category, "
                    "char(30)) FROM (SELECT * FROM records WHERE ledger_id = ? AND id > ? ORDER BY id)"_s,
                    {ledger, afterId})
                .toString();
        QList<StoredExport> stored;
        if (rows.isEmpty()) return stored;
        for (const QString& row : rows.split(QChar(30))) {
            const QStringList f = row.split(QChar(31));
            if (f.size() != 6) qFatal("a record read back in pieces");
            stored << StoredExport{f[0], f[1], f[2] == u"1"_s, f[3].toLongLong() / 10000, f[4], f[5]};
        }
        return stored;
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        settings_ = std::make_unique<ServiceProcessSettings>(service_);
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
        QCOMPARE(exportBills().size(), 18 + 17 + 16);
    }
    void cleanupTestCase() {
        HttpService::accessTokenProvider = nullptr;
        settings_.reset();
        awaitTask(service_.stop());
    }

    void everyLineAsItsTruthSays_data() {
        QTest::addColumn<QString>("name");
        for (const ExportBill& bill : exportBills()) QTest::addRow("%s", qPrintable(bill.name)) << bill.name;
    }
    void everyLineAsItsTruthSays() {
        QFETCH(QString, name);
        const QList<ExportBill> bills = exportBills();
        const auto byName = [&](const QString& wanted) {
            return *std::find_if(bills.begin(), bills.end(),
                                 [&](const ExportBill& b) { return b.name == wanted; });
        };
        const ExportBill bill = byName(name);

        // Each bill goes to a user of its own; a shared ledger is another user's, shared with it.
        const QString importer = nextPhone();
        token_ = service_.signIn(importer);
        QVERIFY(!token_.isEmpty());
        QString ledgerName = bill.ledger;
        std::optional<qint64> ledgerId;
        qint64 ledger = service_.ledgerIdOf(importer, ledgerName);
        if (!bill.shared.isEmpty()) {
            const QString owner = nextPhone();
            const QString ownerToken = service_.signIn(owner);
            QCOMPARE(awaitTask(service_.post(u"/mosstally/ledger/add"_s,
                                             jsonObject({{"phone", json::str(owner)},
                                                         {"name", json::str(bill.ledger)},
                                                         {"ledger_type", "personal"}}),
                                             ownerToken))
                         .code(),
                     1000);
            ledger = service_.ledgerIdOf(owner, bill.ledger);
            QVERIFY(share(owner, ownerToken, ledger, importer, bill.shared));
            ledgerId = ledger;
        }
        QVERIFY(ledger > 0);
        if (!bill.after.isEmpty())
            QVERIFY(import(byName(bill.after), importer, ledgerName, ledgerId).status.isOk());

        const qint64 lastId = service_.queryValue(u"SELECT COALESCE(MAX(id), 0) FROM records"_s).toLongLong();
        const BillImportReply reply = import(bill, importer, ledgerName, ledgerId);
        const QList<StoredExport> stored = storedAfter(ledger, lastId);
        if (bill.refused && !(bill.readIsRight && reply.status.isOk())) {
            QVERIFY2(reply.status.isRefused(), qPrintable(reply.status.message + reply.status.error));
            QVERIFY(!reply.status.message.isEmpty());
            QCOMPARE(stored.size(), 0);
            return;
        }
        QVERIFY2(reply.status.isOk(), qPrintable(reply.status.message + reply.status.error));
        const BillImportSummary& summary = reply.summary;
        QCOMPARE(summary.total, summary.successCount + summary.failCount + summary.skipCount);
        QCOMPARE(summary.successCount, qint64(stored.size()));

        // Rows the reply names, each with a reason.
        QHash<int, QString> failed;
        QHash<int, QString> skipped;
        for (const BillImportFailure& f : summary.failures) {
            QVERIFY2(!f.reason.isEmpty() && f.reason != u"null"_s, qPrintable(f.row));
            QVERIFY2(!failed.contains(f.row.toInt()), qPrintable(u"row %1 failed twice"_s.arg(f.row)));
            failed.insert(f.row.toInt(), f.reason);
        }
        for (const BillImportFailure& s : summary.skipped) {
            QVERIFY2(!s.reason.isEmpty() && s.reason != u"null"_s, qPrintable(s.row));
            skipped.insert(s.row.toInt(), s.reason);
        }
        // No row named that the truth does not know, or names as what it is not.
        for (auto it = failed.cbegin(); it != failed.cend(); ++it) {
            const bool known = std::any_of(bill.lines.begin(), bill.lines.end(), [&](const ExportLine& l) {
                return l.row == it.key() && (l.kind == u"F"_s || l.kind == u"FK"_s || l.altFailed);
            });
            QVERIFY2(known, qPrintable(u"row %1 failed: %2"_s.arg(it.key()).arg(it.value())));
        }
        for (auto it = skipped.cbegin(); it != skipped.cend(); ++it) {
            const bool known = std::any_of(bill.lines.begin(), bill.lines.end(), [&](const ExportLine& l) {
                return l.row == it.key() && (l.kind == u"K"_s || l.kind == u"FK"_s || l.kind == u"B"_s);
            });
            QVERIFY2(known, qPrintable(u"row %1 skipped: %2"_s.arg(it.key()).arg(it.value())));
        }

        // Every line as its truth says; each stored record is one line's.
        QList<bool> taken(stored.size(), false);
        for (const ExportLine& line : bill.lines) {
            const QString where = u"%1 line %2 (%3)"_s.arg(bill.name, line.key, line.kind);
            if (line.kind == u"S"_s) {
                qsizetype at = -1;
                for (qsizetype i = 0; i < stored.size() && at < 0; ++i)
                    if (!taken[i] && matches(line, stored[i])) at = i;
                if (at >= 0) {
                    taken[at] = true;
                    QVERIFY2(!failed.contains(line.row), qPrintable(where + u" stored and failed"_s));
                } else {
                    QStringList all;
                    for (const StoredExport& r : stored) all << shownStored(r);
                    QVERIFY2(line.altFailed && failed.contains(line.row),
                             qPrintable(where +
                                        u" not stored as %1 %2 %3 %4; stored: %5"_s.arg(line.date, line.time)
                                            .arg(line.cents)
                                            .arg(line.description, all.join(u"; "_s))));
                }
            } else if (line.kind == u"F"_s) {
                QVERIFY2(failed.contains(line.row), qPrintable(where));
            } else if (line.kind == u"K"_s) {
                QVERIFY2(skipped.contains(line.row), qPrintable(where));
            } else if (line.kind == u"FK"_s) {
                QVERIFY2(failed.contains(line.row) || skipped.contains(line.row), qPrintable(where));
            }
        }
        for (qsizetype i = 0; i < stored.size(); ++i)
            QVERIFY2(taken[i], qPrintable(u"stored without a line: "_s + shownStored(stored[i])));
        // Every line that is no blank is counted once: stored, failed or skipped.
        qsizetype counted = 0;
        for (const ExportLine& line : bill.lines)
            if (line.kind != u"B"_s) ++counted;
        for (auto it = skipped.cbegin(); it != skipped.cend(); ++it)
            if (std::none_of(bill.lines.begin(), bill.lines.end(),
                             [&](const ExportLine& l) { return l.row == it.key() && l.kind != u"B"_s; }))
                ++counted;
        QCOMPARE(summary.total, qint64(counted));
    }
};

MOSS_TEST(TestBillImportExports, e2e)
#include "test_bill_import_exports.moc"
