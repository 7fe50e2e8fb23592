#include "core/account/sign_in_rules.h"
#include "support/page_test_bed.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/widget_lookup.h"
#include "ui/account/forgot_password_page.h"
#include "ui/account/legal_document_page.h"
#include "ui/account/privacy_policy_page.h"
#include "ui/account/register_page.h"
#include "ui/account/service_agreement_page.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/bottom_banner.h"
#include "ui/kit/navigator.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// Every label of `root` that is shown gets at least the width its text needs on one line, unless
// it wraps.
QStringList clippedLabels(const QWidget* root) {
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        if (label->width() < label->sizeHint().width() - 1) out << label->text();
    }
    return out;
}

}  // namespace

class TestSignInScreenshots : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 820)});
        SignInTimings::messageLife = 60s;
        QVERIFY(bed_->open());
    }
    void cleanup() { bed_.reset(); }

    void legalDocuments() {
        auto* page = bed_->push(new ServiceAgreementPage([] {}, true));
        QVERIFY(QTest::qWaitFor([page] { return page->firstFrameDone(); }, 5000));
        grabAndSave(bed_->window(), QStringLiteral("sign_in_agreement_reading.png"));
        QCOMPARE(clippedLabels(page), QStringList());

        auto* bar = page->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        bed_->tickers().fireAll(15);
        QCOMPARE(page->statusText(), QStringLiteral("已阅读"));
        grabAndSave(bed_->window(), QStringLiteral("sign_in_agreement_read.png"));
        QCOMPARE(clippedLabels(page), QStringList());

        // The narrowest window still shows the longest status and the title whole.
        bed_->window()->resize(bed_->window()->minimumSize());
        auto* policy = bed_->push(new PrivacyPolicyPage([] {}, true));
        QVERIFY(QTest::qWaitFor([policy] { return policy->firstFrameDone(); }, 5000));
        policy->scrollArea()->verticalScrollBar()->setValue(
            policy->scrollArea()->verticalScrollBar()->maximum());
        QCOMPARE(policy->statusText(), QStringLiteral("请停留阅读 剩余 15 秒"));
        grabAndSave(bed_->window(), QStringLiteral("sign_in_policy_narrow.png"));
        QCOMPARE(clippedLabels(policy), QStringList());
        const auto* title = childOf<QLabel>(policy, QStringLiteral("appBarTitle"));
        QVERIFY(title->width() >= title->sizeHint().width());
    }

    void registerPage() {
        auto* page = bed_->push(new RegisterPage());
        grabAndSave(bed_->window(), QStringLiteral("sign_in_register_empty.png"));
        QCOMPARE(clippedLabels(page), QStringList());

        childOf<SignInField>(page, QStringLiteral("phoneField"))->setText(QStringLiteral("1380013800"));
        childOf<SignInField>(page, QStringLiteral("passwordField"))->setText(QStringLiteral("abc"));
        childOf<SignInField>(page, QStringLiteral("confirmField"))->setText(QStringLiteral("ab"));
        childOf<QPushButton>(page, QStringLiteral("ageChild"))->click();
        page->findChild<BottomBanner*>()->showMessage(QStringLiteral("该手机号已被注册"));
        grabAndSave(bed_->window(), QStringLiteral("sign_in_register_filled.png"));
        QCOMPARE(clippedLabels(page), QStringList());

        bed_->window()->resize(bed_->window()->minimumSize());
        grabAndSave(bed_->window(), QStringLiteral("sign_in_register_narrow.png"));
        QCOMPARE(clippedLabels(page), QStringList());
        const auto* row = childOf<QWidget>(page, QStringLiteral("agreementRow"));
        QVERIFY(row->width() >= row->minimumSizeHint().width());
    }

    void forgotPasswordPage() {
        auto* page = bed_->push(new ForgotPasswordPage(QStringLiteral("13800138000")));
        childOf<SignInField>(page, QStringLiteral("newPasswordField"))->edit()->setFocus();
        QTest::keyClicks(childOf<SignInField>(page, QStringLiteral("newPasswordField"))->edit(),
                         QStringLiteral("Abcdefgh"));
        grabAndSave(bed_->window(), QStringLiteral("sign_in_forgot_checklist.png"));
        QCOMPARE(clippedLabels(page), QStringList());

        childOf<QPushButton>(page, QStringLiteral("submitButton"))->click();
        showSignInToast(page, QStringLiteral("该手机号尚未注册，请先注册账号"),
                        {.backgroundColor = SignInColors::kError, .duration = 60s});
        grabAndSave(bed_->window(), QStringLiteral("sign_in_forgot_errors.png"));
        QCOMPARE(clippedLabels(page), QStringList());

        bed_->window()->resize(bed_->window()->minimumSize());
        grabAndSave(bed_->window(), QStringLiteral("sign_in_forgot_narrow.png"));
        QCOMPARE(clippedLabels(page), QStringList());
    }
};

MOSS_GUI_TEST(TestSignInScreenshots, x11)
#include "test_sign_in_screenshots.moc"
