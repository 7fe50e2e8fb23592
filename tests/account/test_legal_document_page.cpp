#include "core/account/legal_documents.h"
#include "core/account/sign_in_rules.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/account/legal_document_page.h"
#include "ui/account/privacy_policy_page.h"
#include "ui/account/service_agreement_page.h"
#include "ui/kit/navigator.h"
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

QStringList texts(const QWidget* page, const QString& objectName) {
    QStringList out;
    for (const QLabel* label : page->findChildren<QLabel*>(objectName))
        out << (label->accessibleName().isEmpty() ? label->text() : label->accessibleName());
    return out;
}

LegalDocument shortDocument() {
    return {QStringLiteral("短文"), {{QStringLiteral("总则"), {QStringLiteral("一段很短的文字。")}}}};
}

}  // namespace

class TestLegalDocumentPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    int completed_ = 0;

    ServiceAgreementPage* openAgreement() {
        return bed_->push(new ServiceAgreementPage([this] { ++completed_; }, true));
    }
    static bool waitFirstFrame(const LegalDocumentPage* page) {
        return QTest::qWaitFor([page] { return page->firstFrameDone(); }, 5000);
    }
    static void scrollTo(LegalDocumentPage* page, int value) {
        page->scrollArea()->verticalScrollBar()->setValue(value);
    }
    static int maximum(LegalDocumentPage* page) { return page->scrollArea()->verticalScrollBar()->maximum(); }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        completed_ = 0;
        QVERIFY(bed_->open());
    }
    void cleanup() { bed_.reset(); }

    void agreementStructure() {
        const LegalDocument doc = LegalDocuments::serviceAgreement();
        QCOMPARE(doc.title, QStringLiteral("服务协议"));
        QStringList headings;
        for (const LegalSection& s : doc.sections) headings << s.heading;
        QCOMPARE(headings, (QStringList{QStringLiteral("总则"), QStringLiteral("服务内容"),
                                        QStringLiteral("账号注册与使用"), QStringLiteral("用户行为规范"),
                                        QStringLiteral("知识产权"), QStringLiteral("AI功能与识别结果"),
                                        QStringLiteral("隐私保护"), QStringLiteral("免责声明"),
                                        QStringLiteral("服务的暂停与终止"), QStringLiteral("协议变更"),
                                        QStringLiteral("争议解决与法律适用"), QStringLiteral("联系我们")}));
        QCOMPARE(doc.sections.last().paragraphs.last(),
                 QStringLiteral("本协议版本号 V1.2，自2026年9月30日起生效。"));
    }

    void policyStructure() {
        const LegalDocument doc = LegalDocuments::privacyPolicy();
        QCOMPARE(doc.title, QStringLiteral("隐私政策"));
        QStringList headings;
        for (const LegalSection& s : doc.sections) headings << s.heading;
        QCOMPARE(headings,
                 (QStringList{QStringLiteral("引言"), QStringLiteral("我们收集的信息"),
                              QStringLiteral("我们如何使用信息"), QStringLiteral("信息的存储与保护"),
                              QStringLiteral("信息的共享、转让与公开披露"), QStringLiteral("第三方服务"),
                              QStringLiteral("您的权利"), QStringLiteral("未成年人保护"),
                              QStringLiteral("政策更新"), QStringLiteral("联系我们")}));
        QCOMPARE(doc.sections.last().paragraphs.last(),
                 QStringLiteral("本政策版本号 V1.4，自2026年9月30日起生效。"));
    }

    void ordinals() {
        QCOMPARE(LegalDocument::chineseOrdinal(1), QStringLiteral("一"));
        QCOMPARE(LegalDocument::chineseOrdinal(10), QStringLiteral("十"));
        QCOMPARE(LegalDocument::chineseOrdinal(12), QStringLiteral("十二"));
        QCOMPARE(LegalDocument::chineseOrdinal(20), QStringLiteral("二十"));
        QCOMPARE(LegalDocument::chineseOrdinal(21), QStringLiteral("二十一"));
    }

    // The page shows the headings with their ordinals and every paragraph with its number, and the
    // deployment's contact details are filled in.
    void pageShowsNumberedSectionsAndParagraphs() {
        auto* page = bed_->push(new ServiceAgreementPage());
        const QStringList headings = texts(page, QStringLiteral("legalSectionTitle"));
        QCOMPARE(headings.size(), 12);
        QCOMPARE(headings.first(), QStringLiteral("一、总则"));
        QCOMPARE(headings[10], QStringLiteral("十一、争议解决与法律适用"));
        QCOMPARE(headings.last(), QStringLiteral("十二、联系我们"));
        const QStringList body = texts(page, QStringLiteral("legalBody"));
        QVERIFY(body.first().startsWith(QStringLiteral("1.1 青禾簿")));
        QCOMPARE(body.last(), QStringLiteral("12.2 本协议版本号 V1.2，自2026年9月30日起生效。"));
        QVERIFY(body.join(QString()).contains(LegalDocuments::contactEmail()));
        for (const QString& p : body) QVERIFY2(!p.contains(u'{'), qPrintable(p));

        auto* policy = bed_->push(new PrivacyPolicyPage());
        const QStringList policyHeadings = texts(policy, QStringLiteral("legalSectionTitle"));
        QCOMPARE(policyHeadings.size(), 10);
        QCOMPARE(policyHeadings.last(), QStringLiteral("十、联系我们"));
        QCOMPARE(texts(policy, QStringLiteral("legalBody")).last(),
                 QStringLiteral("10.3 本政策版本号 V1.4，自2026年9月30日起生效。"));
    }

    // Staying without scrolling completes the stay only; the end then reports at once.
    void stayThenScroll() {
        auto* page = openAgreement();
        QVERIFY(waitFirstFrame(page));
        QVERIFY(maximum(page) > 100);
        QVERIFY(!page->reachedBottom());
        QCOMPARE(page->statusText(), QStringLiteral("请完整阅读 剩余 15 秒"));
        bed_->tickers().fireAll(14);
        QCOMPARE(page->statusText(), QStringLiteral("请完整阅读 剩余 1 秒"));
        bed_->tickers().fireAll();
        QCOMPARE(page->statusText(), QStringLiteral("请完整阅读 剩余 0 秒"));
        QVERIFY(page->stayCompleted());
        QVERIFY(bed_->tickers().active().isEmpty());
        QCOMPARE(completed_, 0);
        QVERIFY(!ServiceAgreementPage::completedOnce());

        scrollTo(page, maximum(page));
        QCOMPARE(completed_, 1);
        QCOMPARE(page->statusText(), QStringLiteral("已阅读"));
        QVERIFY(ServiceAgreementPage::completedOnce());
        QVERIFY(!PrivacyPolicyPage::completedOnce());
        // Scrolling again reports nothing more.
        scrollTo(page, 0);
        scrollTo(page, maximum(page));
        QCOMPARE(completed_, 1);
    }

    // Reaching the end at 10 s: the report waits for the 15th second; going back up changes nothing.
    void scrollThenStay() {
        auto* page = openAgreement();
        QVERIFY(waitFirstFrame(page));
        bed_->tickers().fireAll(10);
        scrollTo(page, maximum(page));
        QVERIFY(page->reachedBottom());
        QCOMPARE(page->statusText(), QStringLiteral("请停留阅读 剩余 5 秒"));
        scrollTo(page, 0);
        QVERIFY(page->reachedBottom());
        bed_->tickers().fireAll(4);
        QCOMPARE(page->statusText(), QStringLiteral("请停留阅读 剩余 1 秒"));
        QCOMPARE(completed_, 0);
        bed_->tickers().fireAll();
        QCOMPARE(completed_, 1);
        QCOMPARE(page->statusText(), QStringLiteral("已阅读"));
    }

    void endMeansWithinEightPixels() {
        auto* page = openAgreement();
        QVERIFY(waitFirstFrame(page));
        scrollTo(page, maximum(page) - 9);
        QVERIFY(!page->reachedBottom());
        scrollTo(page, maximum(page) - 8);
        QVERIFY(page->reachedBottom());
    }

    // A document that fits the window counts as scrolled to the end once it has been drawn.
    void shortDocumentCountsAsScrolledAfterTheFirstFrame() {
        bool once = false;
        auto* page = bed_->push(new LegalDocumentPage(
            shortDocument(), [this] { ++completed_; }, true, once));
        QVERIFY(waitFirstFrame(page));
        QCOMPARE(maximum(page), 0);
        QVERIFY(page->reachedBottom());
        QCOMPARE(page->statusText(), QStringLiteral("请停留阅读 剩余 15 秒"));
        bed_->tickers().fireAll(15);
        QCOMPARE(completed_, 1);
        QVERIFY(once);
    }

    // Before the page has been laid out and drawn, its scroll range may be 0: that must not count.
    void notCountedBeforeTheFirstFrame() {
        bed_->window()->hide();
        bool once = false;
        auto* page = new LegalDocumentPage(
            LegalDocuments::serviceAgreement(), [this] { ++completed_; }, true, once);
        // A view not laid out yet may report a range that is not the document's (none at all, or
        // a short one): a key that scrolls to its end then is ignored.
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        bar->setRange(0, 40);
        QTest::keyClick(bar, Qt::Key_End);
        QCOMPARE(bar->value(), 40);
        QVERIFY(!page->reachedBottom());
        bed_->push(page);
        QCoreApplication::processEvents();
        QVERIFY(!page->firstFrameDone());
        QVERIFY(!page->reachedBottom());
        QCOMPARE(page->statusText(), QStringLiteral("请完整阅读 剩余 15 秒"));

        bed_->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(bed_->window()));
        QVERIFY(waitFirstFrame(page));
        QVERIFY(maximum(page) > 0);
        QVERIFY(!page->reachedBottom());
        bed_->tickers().fireAll(15);
        QCOMPARE(completed_, 0);
    }

    // A document read once in this process counts as read at once when opened again.
    void readOncePerProcess() {
        auto* first = openAgreement();
        QVERIFY(waitFirstFrame(first));
        scrollTo(first, maximum(first));
        bed_->tickers().fireAll(15);
        QCOMPARE(completed_, 1);
        bed_->navigator()->pop();

        auto* again = openAgreement();
        QCOMPARE(completed_, 1);
        QVERIFY(waitFirstFrame(again));
        QCOMPARE(completed_, 2);
        QCOMPARE(again->statusText(), QStringLiteral("已阅读"));
        QVERIFY(again->findChildren<Ticker*>().isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(completed_, 2);

        // The other document still asks for its 15 seconds.
        int policyCompleted = 0;
        auto* policy = bed_->push(new PrivacyPolicyPage([&policyCompleted] { ++policyCompleted; }, true));
        QVERIFY(waitFirstFrame(policy));
        QCOMPARE(policy->statusText(), QStringLiteral("请完整阅读 剩余 15 秒"));
        QCOMPARE(policyCompleted, 0);
    }

    // Leaving before both conditions reports nothing, and the next opening starts from 15 again.
    void leavingEarlyStartsOver() {
        auto* page = openAgreement();
        QVERIFY(waitFirstFrame(page));
        bed_->tickers().fireAll(14);
        scrollTo(page, maximum(page));
        bed_->navigator()->pop();
        bed_->tickers().fireAll(3);
        QCOMPARE(completed_, 0);
        QVERIFY(!ServiceAgreementPage::completedOnce());

        auto* again = openAgreement();
        QVERIFY(waitFirstFrame(again));
        QCOMPARE(again->statusText(), QStringLiteral("请完整阅读 剩余 15 秒"));
        QVERIFY(!again->reachedBottom());
    }

    // Each opening has one countdown, and closing the page stops it at once: opened a second time,
    // the privacy policy steps one second per tick, as the first time.
    void aSecondOpeningCountsOneSecondPerTick() {
        auto* first = bed_->push(new PrivacyPolicyPage([] {}, true));
        QVERIFY(waitFirstFrame(first));
        QCOMPARE(bed_->tickers().active().size(), 1);
        bed_->tickers().fireAll(4);
        QCOMPARE(first->remainingSeconds(), 11);
        bed_->navigator()->pop();
        QCOMPARE(bed_->tickers().active().size(), 0);

        auto* again = bed_->push(new PrivacyPolicyPage([] {}, true));
        QCOMPARE(bed_->tickers().active().size(), 1);
        QVERIFY(waitFirstFrame(again));
        QCOMPARE(again->statusText(), QStringLiteral("请完整阅读 剩余 15 秒"));
        for (int remaining = 14; remaining >= 10; --remaining) {
            bed_->tickers().fireAll();
            QCOMPARE(again->remainingSeconds(), remaining);
            QCOMPARE(again->statusText(), QStringLiteral("请完整阅读 剩余 %1 秒").arg(remaining));
        }
        // Covered by another page it stays open, and its one countdown goes on.
        bed_->push(new QWidget());
        QCOMPARE(bed_->tickers().active().size(), 1);
        bed_->tickers().fireAll();
        QCOMPARE(again->remainingSeconds(), 9);
    }

    // The document has the keys as soon as it opens: End reaches the end (which counts for the
    // reading rule), Home goes back, the page keys move by a page.
    void keysScrollTheDocument() {
        bed_->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(bed_->window()));
        auto* page = openAgreement();
        QVERIFY(waitFirstFrame(page));
        QScrollArea* area = page->scrollArea();
        QTRY_COMPARE(QApplication::focusWidget(), area);
        QScrollBar* bar = area->verticalScrollBar();
        QVERIFY(bar->maximum() > 2 * bar->pageStep());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(page->reachedBottom());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QCOMPARE(bar->value(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QCOMPARE(bar->value(), bar->pageStep());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QVERIFY(bar->value() > bar->pageStep());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(bar->value(), 0);
    }

    // The title sits in the middle of the bar, although the reading status on the right is wider
    // than the back arrow on the left; it never runs under either side.
    void titleIsCentredOverTheBar_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide window") << 800;
        QTest::newRow("default window") << 420;
        QTest::newRow("narrowest window") << 360;
    }
    void titleIsCentredOverTheBar() {
        QFETCH(int, width);
        bed_->window()->resize(width, 760);
        auto* page = openAgreement();
        QVERIFY(waitFirstFrame(page));
        QCoreApplication::processEvents();
        auto* bar = page->findChild<QWidget*>(QStringLiteral("appBar"));
        auto* title = page->findChild<QLabel*>(QStringLiteral("appBarTitle"));
        auto* status = page->findChild<QLabel*>(QStringLiteral("readingStatus"));
        QVERIFY(bar && title && status);
        const QRect titleAt(title->mapTo(bar, QPoint()), title->size());
        const QRect statusAt(status->mapTo(bar, QPoint()), status->size());
        QVERIFY(title->width() >= title->sizeHint().width());
        QVERIFY2(titleAt.right() < statusAt.left(),
                 qPrintable(QStringLiteral("%1 %2").arg(titleAt.right()).arg(statusAt.left())));
        // Centred where the sides leave room for it; at the narrowest, as near the middle as they let it.
        const int offCentre = qAbs(titleAt.center().x() - bar->rect().center().x());
        if (width >= 420)
            QVERIFY2(offCentre <= 1, qPrintable(QString::number(offCentre)));
        else
            QVERIFY2(offCentre <= 40, qPrintable(QString::number(offCentre)));
    }

    void plainMode() {
        auto* page = bed_->push(new PrivacyPolicyPage());
        QVERIFY(waitFirstFrame(page));
        QVERIFY(page->findChildren<QLabel*>(QStringLiteral("readingStatus")).isEmpty());
        QVERIFY(page->statusText().isEmpty());
        QVERIFY(bed_->tickers().tickers().isEmpty());

        int calls = 0;
        auto* withCallback = bed_->push(new ServiceAgreementPage([&calls] { ++calls; }, false));
        QVERIFY(waitFirstFrame(withCallback));
        QCOMPARE(calls, 1);
        QVERIFY(ServiceAgreementPage::completedOnce());
        QVERIFY(bed_->tickers().tickers().isEmpty());
    }
};

MOSS_GUI_TEST(TestLegalDocumentPage, ui)
#include "test_legal_document_page.moc"
