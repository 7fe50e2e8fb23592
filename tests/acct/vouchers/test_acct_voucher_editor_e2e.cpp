#include "base/clock.h"
#include "core/acct/acct_service.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/vouchers/acct_voucher_edit_page.h"
#include "ui/kit/ui_kit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctVoucherEditorE2ePhone = u"13600000077"_s;

}  // namespace

// The voucher editor and the manual save against the real local service: a voucher made on the
// screen and edited, the entry rules' refusals, a closed month, and the whole record read back.
class TestAcctVoucherEditorE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::optional<PageTestBed> bed_;
    QString token_;
    qint64 ledger_ = 0;

    Json body(Json id, const char* day, Json entries) {
        const QStringList parts = QString::fromLatin1(day).split(u'-');
        return Json{{"phone", kAcctVoucherEditorE2ePhone.toStdString()},
                    {"ledger_id", ledger_},
                    {"voucher_id", id},
                    {"voucher_date", day},
                    {"year", parts[0].toInt()},
                    {"month", parts[1].toInt()},
                    {"entries", std::move(entries)}};
    }
    static Json entry(const char* code, Json debit, Json credit) {
        return Json{{"summary", "房租"}, {"subject_code", code}, {"debit", debit}, {"credit", credit}};
    }
    AcctResult save(Json b) { return awaitTask(AcctService::saveVoucher(std::move(b))); }
    void pick(AcctVoucherEditPage* page, int row, const QString& code) {
        auto* combo = page->findChild<QFrame*>(u"voucher-entry-%1"_s.arg(row))->findChild<QComboBox*>();
        combo->setCurrentIndex(combo->findData(code));
    }
    QLineEdit* field(AcctVoucherEditPage* page, int row, int which) {
        return page->findChild<QFrame*>(u"voucher-entry-%1"_s.arg(row))
            ->findChildren<QLineEdit*>()
            .value(which);
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const TestBooksLedger books =
            service_.signInWithBooks(kAcctVoucherEditorE2ePhone, {.straightIntoDatabase = true});
        QVERIFY2(books.failure.isEmpty(), qPrintable(books.failure));
        token_ = books.token;
        ledger_ = books.id;
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        bed_.emplace();
        bed_->pointAt(service_);
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
    }
    void cleanup() { bed_.reset(); }

    void madeOnTheScreenAndEdited() {
        const QDate today = Clock::instance().now().date();
        auto* page = new AcctVoucherEditPage(kAcctVoucherEditorE2ePhone, ledger_, std::nullopt, today.year(),
                                             today.month());
        QVERIFY(bed_->open(page));
        QTRY_VERIFY(page->subjectsLoaded());
        pick(page, 0, u"504"_s);
        pick(page, 1, u"101"_s);
        field(page, 0, 0)->setText(u"九月房租"_s);
        QTest::keyClicks(field(page, 0, 1), u"3000.5"_s);
        QTest::keyClicks(field(page, 1, 2), u"3000.50"_s);
        QTest::mouseClick(page->findChild<QPushButton*>(u"voucher_save_draft"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"已保存草稿（可继续编辑，或返回凭证列表）"_s);
        const QString number = u"记-%1-0001"_s.arg(today.toString(u"yyyyMM"_s));
        QCOMPARE(bed_->find<AppBar>()->title(), u"凭证 "_s + number);
        const qint64 id = *page->voucherId();
        QCOMPARE(page->rows()[0].debitText, u"3000.5"_s);

        // Edited: the same voucher.
        field(page, 0, 1)->clear();
        QTest::keyClicks(field(page, 0, 1), u"2800"_s);
        field(page, 1, 2)->clear();
        QTest::keyClicks(field(page, 1, 2), u"2800"_s);
        QTest::mouseClick(page->findChild<QPushButton*>(u"voucher_save_draft"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->sentCount(u"/mosstally/api/acct/voucher/save"_s) == 2 && !page->isSaving() &&
                    !page->isLoading());
        QCOMPARE(page->rows()[0].debitText, u"2800"_s);
        QCOMPARE(page->voucherId(), std::optional<qint64>(id));

        const AcctResult read = awaitTask(AcctService::voucher(kAcctVoucherEditorE2ePhone, ledger_, id));
        QVERIFY(read.success());
        const Json& data = read.data();
        QCOMPARE(json::text(data, "voucher_no"), number);
        QCOMPARE(json::text(data, "voucher_date"), today.toString(u"yyyy-MM-dd"_s));
        QCOMPARE(json::text(data, "status"), u"DRAFT"_s);
        QCOMPARE(json::text(data, "source"), u"manual"_s);
        QCOMPARE(json::text(data, "posted_at"), QString());
        QCOMPARE(json::text(data, "remark"), QString());
        QVERIFY(!data.contains("reversal_of"));
        QCOMPARE(data["attachments"], Json::array());
        QCOMPARE(data["entries"].size(), size_t(2));
        QCOMPARE(json::text(data["entries"][0], "summary"), u"九月房租"_s);
        QCOMPARE(data["entries"][0]["debit"].get<double>(), 2800.0);
        QCOMPARE(data["entries"][1]["credit"].get<double>(), 2800.0);
    }

    void theEntryRulesRefuse_data() {
        QTest::addColumn<Json>("entries");
        QTest::addColumn<QString>("message");
        QTest::newRow("unbalanced") << Json::array({entry("504", 100, 0), entry("101", 0, 90)})
                                    << u"借贷不平衡：借方合计 100.00，贷方合计 90.00"_s;
        QTest::newRow("sub-cent") << Json::array({entry("504", 0.001, 0), entry("101", 0, 0.001)})
                                  << u"第 1 行金额最多两位小数"_s;
        QTest::newRow("not a leaf") << Json::array({entry("103", 1, 0), entry("101", 0, 1)})
                                    << u"第 1 行科目 103 其他货币资金 不是末级科目，请选择它的下级科目"_s;
    }
    void theEntryRulesRefuse() {
        QFETCH(Json, entries);
        QFETCH(QString, message);
        const AcctResult refused = save(body(nullptr, "2026-05-05", entries));
        QVERIFY(!refused.success());
        QCOMPARE(refused.code(), 2003);
        QCOMPARE(refused.message(), message);
    }

    void inactiveSubjectAndClosedMonth() {
        const qint64 id = json::integerOr(
            save(body(nullptr, "2026-06-05", Json::array({entry("504", 1, 0), entry("101", 0, 1)}))).data(),
            "voucher_id", 0);
        QVERIFY(id > 0);
        awaitTask(service_.stop());
        QVERIFY(service_.execWhileStopped(
            u"UPDATE acct_subjects SET is_active = 0 WHERE ledger_id = ? AND code = '503'"_s, {ledger_}));
        QVERIFY(service_.execWhileStopped(
            u"INSERT INTO acct_periods (ledger_id, year, month, closed) VALUES (?, 2026, 6, 1)"_s,
            {ledger_}));
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));

        const AcctResult inactive =
            save(body(nullptr, "2026-07-05", Json::array({entry("503", 1, 0), entry("101", 0, 1)})));
        QCOMPARE(inactive.code(), 2003);
        QVERIFY2(
            inactive.message().startsWith(u"第 1 行科目 503"_s) && inactive.message().endsWith(u"已停用"_s),
            qPrintable(inactive.message()));
        const AcctResult closed =
            save(body(id, "2026-06-06", Json::array({entry("504", 2, 0), entry("101", 0, 2)})));
        QCOMPARE(closed.code(), 3812);
        const AcctResult intoClosed =
            save(body(nullptr, "2026-06-07", Json::array({entry("504", 2, 0), entry("101", 0, 2)})));
        QCOMPARE(intoClosed.code(), 3812);
    }
};

MOSS_GUI_TEST(TestAcctVoucherEditorE2e, e2e)
#include "test_acct_voucher_editor_e2e.moc"
