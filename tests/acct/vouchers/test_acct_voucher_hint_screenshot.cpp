#include "base/clock.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/subjects/acct_controls.h"
#include "ui/acct/vouchers/acct_voucher_edit_page.h"
#include "ui/shell/main_window.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctVoucherHintShotPhone = u"13600000153"_s;

}  // namespace

// The voucher editor's debit/credit hint on the real service's chart, under a window manager: rent
// paid from the bank, typed as a user types it with the focus on the bank's credit, reads right
// (no red); the same credit against 311 is red. Each is saved as a picture for a person to look at.
class TestAcctVoucherHintScreenshot : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::optional<PageTestBed> bed_;
    TestBooksLedger books_;
    AcctVoucherEditPage* page_ = nullptr;

    QFrame* card(int row) { return page_->findChild<QFrame*>(u"voucher-entry-%1"_s.arg(row)); }
    QLineEdit* field(int row, int which) { return card(row)->findChildren<QLineEdit*>().value(which); }
    // The list opened with a click, the subject reached with the arrow keys and taken with Enter.
    void pick(int row, const QString& code) {
        auto* box = card(row)->findChild<QComboBox*>();
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        QAbstractItemView* list = box->view();
        QTRY_VERIFY(list->window()->isVisible() && list->window() != box->window());
        QVERIFY(QTest::qWaitForWindowExposed(list->window()));
        const int target = box->findData(code);
        QVERIFY2(target >= 0, qPrintable(code));
        // Disabled rows (subjects that are no leaves) are stepped over, as for a user.
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < box->count() && list->currentIndex().row() < target; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), target);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!list->window()->isVisible());
        QCOMPARE(box->currentData().toString(), code);
    }
    QString tone() { return page_->findChild<AcctDebitCreditHintCard*>()->property("tone").toString(); }
    QString hintText() { return page_->findChild<AcctDebitCreditHintCard*>()->shownTexts().join(u'\n'); }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        books_ = service_.signInWithBooks(kAcctVoucherHintShotPhone);
        QVERIFY2(books_.failure.isEmpty(), qPrintable(books_.failure));
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)});
        bed_->pointAt(service_);
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(books_.token); };
    }
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
    }

    void rentPaidFromTheBank() {
        const QDate today = Clock::instance().now().date();
        page_ = new AcctVoucherEditPage(kAcctVoucherHintShotPhone, books_.id, std::nullopt, today.year(),
                                        today.month());
        QVERIFY(bed_->open(page_));
        QTRY_VERIFY(page_->subjectsLoaded());
        // Chinese arrives through an input method, as committed text.
        field(0, 0)->insert(u"9 月房租"_s);
        pick(0, u"504"_s);
        QTest::keyClicks(field(0, 1), u"3000"_s);
        field(1, 0)->insert(u"9 月房租"_s);
        pick(1, u"102"_s);
        QTest::mouseClick(field(1, 2), Qt::LeftButton);
        QTest::keyClicks(field(1, 2), u"3000"_s);
        QCOMPARE(page_->activeRow(), 1);
        QCOMPARE(page_->activeColumn(), u"credit"_s);
        QCOMPARE(tone(), u"info"_s);
        QVERIFY2(hintText().contains(u"对方「504 营业费用」已填在借方，借贷平衡，这样填是对的。"_s),
                 qPrintable(hintText()));
        QVERIFY(clippedLabelTexts(bed_->window()).isEmpty());
        // The card is made anew on every keystroke; its wrapped lines take their height in a
        // second layout pass.
        settleWindow(bed_->window());
        grabAndSave(bed_->window(), u"acct_voucher_hint_rent_by_bank.png"_s);

        // The same bank credit against 311 is no payment the pairing table knows: red.
        pick(0, u"311"_s);
        QTest::mouseClick(field(1, 2), Qt::LeftButton);
        QCOMPARE(page_->activeRow(), 1);
        QCOMPARE(tone(), u"error"_s);
        settleWindow(bed_->window());
        grabAndSave(bed_->window(), u"acct_voucher_hint_bank_against_311.png"_s);
    }
};

MOSS_GUI_TEST(TestAcctVoucherHintScreenshot, x11wm)

#include "test_acct_voucher_hint_screenshot.moc"
