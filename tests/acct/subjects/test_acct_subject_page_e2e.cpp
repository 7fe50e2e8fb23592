/*
 * Drives the chart page through its dialogs against a locally started service, then checks the
 * rows on the page and the pairings in the store. The service, token and ledger are set up once
 * and shared, while each test gets its own page bed and a newly loaded page. What one test saves
 * stays in the ledger, so order matters: the pairing test works on subject 191, which the dialog
 * test before it creates.
 */
#include "core/acct/subjects/acct_subject_pairing.h"
#include "core/foundation/net/http_service.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/service_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/subjects/acct_subject_page.h"
#include "ui/kit/dialogs.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctSubjectPageE2ePhone = u"13600000041"_s;

}  // namespace

// The chart page and its editors against the real local service: a subject and a sub-subject
// added through the dialogs, and a pairing saved and read back.
class TestAcctSubjectPageE2e : public QObject {
    Q_OBJECT

    ServiceTestBed service_;
    std::optional<PageTestBed> bed_;
    QString token_;
    qint64 ledger_ = 0;
    // Handed to the bed in init() and not deleted here; cleanup() clears it before the bed goes.
    AcctSubjectPage* page_ = nullptr;

    // Rows and subjects are numbered separately, so each row is mapped to its subject first. Gives
    // -1 while no row shows the code, which lets the tests poll for it.
    int rowOf(const QString& code) const {
        for (int row = 0; row < page_->subjectRowCount(); ++row)
            if (page_->chart().subjects()[page_->subjectIndexOfRow(row)].code == code) return row;
        return -1;
    }
    bool loaded() const { return !page_->chart().isLoading() && page_->subjectRowCount() > 0; }
    // Null while the dialog is not open or has no such child. The tests use the result unchecked,
    // so they wait for the dialog first.
    template <class W>
    W* inDialog(const QString& dialog, const QString& name) const {
        auto* d = bed_->find<AppDialog>(dialog);
        return d ? d->findChild<W*>(name) : nullptr;
    }

private slots:
    void initTestCase() {
        QVERIFY2(awaitTask(service_.start()), qPrintable(service_.output()));
        const TestBooksLedger books =
            service_.signInWithBooks(kAcctSubjectPageE2ePhone, {.straightIntoDatabase = true});
        QVERIFY2(books.failure.isEmpty(), qPrintable(books.failure));
        token_ = books.token;
        ledger_ = books.id;
    }
    void cleanupTestCase() { awaitTask(service_.stop()); }
    void init() {
        bed_.emplace();
        bed_->pointAt(service_);
        HttpService::accessTokenProvider = [this] { return std::optional<QString>(token_); };
        page_ = new AcctSubjectPage(kAcctSubjectPageE2ePhone, ledger_);
        QVERIFY(bed_->open(page_));
        QTRY_VERIFY(loaded());
    }
    void cleanup() {
        page_ = nullptr;
        bed_.reset();
    }

    void aSubjectAndASubSubjectThroughTheDialogs() {
        page_->openAddSubject();
        QTRY_VERIFY(bed_->find<AppDialog>(u"acctNewSubjectDialog"_s));
        // The dialog proposes the code itself; the test fills in only the name.
        QCOMPARE(inDialog<QLineEdit>(u"acctNewSubjectDialog"_s, u"acctSubjectCode"_s)->text(), u"191"_s);
        inDialog<QLineEdit>(u"acctNewSubjectDialog"_s, u"acctSubjectName"_s)->setText(u"押金"_s);
        QTest::mouseClick(inDialog<QPushButton>(u"acctNewSubjectDialog"_s, u"dialogConfirm"_s),
                          Qt::LeftButton);
        // Waiting for loaded() as well keeps the next row number from being taken in the middle of
        // a reload.
        QTRY_VERIFY(rowOf(u"191"_s) >= 0 && loaded());

        page_->openRowMenu(rowOf(u"191"_s));
        QPushButton* child = nullptr;
        // The macro evaluates its expression repeatedly, so child ends up as the button that was
        // found.
        QTRY_VERIFY((child = bed_->find<QPushButton>(u"acctSubjectMenu_child"_s)));
        // The proposed code is the parent's with two digits added: 191 and 01 give 19101.
        QCOMPARE(child->text(), u"新增下级科目（自动编码 19101）"_s);
        QTest::mouseClick(child, Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>(u"acctChildSubjectDialog"_s));
        inDialog<QLineEdit>(u"acctChildSubjectDialog"_s, u"acctSubjectName"_s)->setText(u"房东押金"_s);
        QTest::mouseClick(inDialog<QPushButton>(u"acctChildSubjectDialog"_s, u"dialogConfirm"_s),
                          Qt::LeftButton);
        QTRY_VERIFY(rowOf(u"19101"_s) >= 0 && loaded());
        // In the tree right below its parent, one level in.
        QCOMPARE(rowOf(u"19101"_s), rowOf(u"191"_s) + 1);
        auto* model = page_->listView()->model();
        QCOMPARE(model->data(model->index(rowOf(u"19101"_s), 0), AcctSubjectPage::kLevelRole).toInt(), 2);
        // Gaining a child turns the parent from a leaf into a group.
        QCOMPARE(page_->chart().subjects()[page_->subjectIndexOfRow(rowOf(u"191"_s))].isLeaf, false);
    }

    void aPairingSavedHidesTheBuiltInOne() {
        page_->openRowMenu(rowOf(u"191"_s));
        QTRY_VERIFY(bed_->find<QPushButton>(u"acctSubjectMenu_pairing"_s));
        QTest::mouseClick(bed_->find<QPushButton>(u"acctSubjectMenu_pairing"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>(u"acctPairingDialog"_s));
        // click() needs no mouse position, so the choice may be scrolled out of view.
        inDialog<QPushButton>(u"acctPairingDialog"_s, u"acctPairingDebit_101"_s)->click();
        inDialog<QPushButton>(u"acctPairingDialog"_s, u"acctPairingCredit_301"_s)->click();
        QTest::mouseClick(inDialog<QPushButton>(u"acctPairingDialog"_s, u"dialogConfirm"_s), Qt::LeftButton);
        QTRY_COMPARE(bed_->toastText(), u"已保存「191 押金」的可搭配科目"_s);

        // Read back by a fresh load of the store.
        AcctPairingStore::clear();
        // Without the clear, a store already loaded for this ledger would answer from memory and
        // prove nothing about the service.
        awaitTask(AcctPairingStore::ensureLoaded(kAcctSubjectPageE2ePhone, ledger_));
        QCOMPARE(AcctPairingStore::lookup(u"191"_s)->debitPartners, QStringList({"101"}));
        QCOMPARE(AcctPairingStore::lookup(u"191"_s)->creditPartners, QStringList({"301"}));
    }
};

MOSS_GUI_TEST(TestAcctSubjectPageE2e, e2e)
#include "test_acct_subject_page_e2e.moc"
