/*
 * Checks the widgets and helpers the account pages are built from: the code countdown, toasts, the
 * input field with its message line, the password condition views and the busy button. Every test
 * runs in a new PageTestBed whose tickers are fired by hand, so a minute of countdown takes no
 * real time; one test swaps in the real factory instead. Countdowns, toasts and fields that need a
 * visible parent sit on an empty page from pushPage, while the remaining widgets are tested
 * without a page.
 */
#include "core/account/sign_in_rules.h"
#include "support/manual_ticker.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/code_countdown.h"
#include "ui/kit/navigator.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

class TestSignInWidgets : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;

    // The returned page is on top of the navigator, so a later pop() closes exactly this one.
    QWidget* pushPage() { return bed_->push(new QWidget()); }

private slots:
    void init() {
        bed_.emplace();
        QVERIFY(bed_->open());
    }
    // Countdowns on a test's stack are destroyed when the test returns, before this runs, so the
    // bed is still there when they go.
    void cleanup() { bed_.reset(); }

    void countdownRunsFromSixtyToZero() {
        ManualTickerFactory& tickers = bed_->tickers();
        QWidget* page = pushPage();
        CodeCountdown countdown(page);
        // Connected before start(), so the list compared at the end includes the opening 60.
        QSignalSpy changed(&countdown, &CodeCountdown::changed);
        QCOMPARE(countdown.buttonText(), QStringLiteral("获取验证码"));
        countdown.start();
        QCOMPARE(countdown.remaining(), 60);
        QCOMPARE(countdown.buttonText(), QStringLiteral("60s"));
        // One countdown must use exactly one ticker; a second would make it run at double speed.
        QCOMPARE(tickers.active().size(), 1);
        QCOMPARE(tickers.active().first()->period(), 1000ms);
        // 60 less 59 ticks leaves 1, the last value at which the countdown still runs.
        tickers.fireAll(59);
        QCOMPARE(countdown.buttonText(), QStringLiteral("1s"));
        QVERIFY(countdown.isRunning());
        // The sixtieth tick reaches 0 and brings the idle text back at once; "0s" is not shown.
        tickers.fireAll();
        QCOMPARE(countdown.remaining(), 0);
        QCOMPARE(countdown.buttonText(), QStringLiteral("获取验证码"));
        QVERIFY(!countdown.isRunning());
        // Ticks after the end must neither go below 0 nor report another change, which the list
        // below would reveal.
        tickers.fireAll(3);
        QCOMPARE(countdown.remaining(), 0);

        QList<int> seen;
        for (const QList<QVariant>& args : changed) seen << args.first().toInt();
        QList<int> expected;
        // 61 values in all: one from start() and one from each of the sixty ticks, without gaps or
        // repeats.
        for (int i = 60; i >= 0; --i) expected << i;
        QCOMPARE(seen, expected);
    }

    void startingAgainRestartsAtSixty() {
        ManualTickerFactory& tickers = bed_->tickers();
        CodeCountdown countdown(pushPage());
        countdown.start();
        tickers.fireAll(18);
        QCOMPARE(countdown.remaining(), 42);
        // Started again while still running at 42, without a stop in between.
        countdown.start();
        QCOMPARE(countdown.remaining(), 60);
        tickers.fireAll();
        // A single tick must take off one second. If the ticker of the first start were still
        // counting too, this would give 58.
        QCOMPARE(countdown.remaining(), 59);
    }

    void aClosedPageStopsTheCountdownUnchanged() {
        ManualTickerFactory& tickers = bed_->tickers();
        QWidget* page = pushPage();
        // Created with new because closing the page may delete it, in which case the guard turns
        // null.
        auto* countdown = new CodeCountdown(page);
        QPointer<CodeCountdown> guard = countdown;
        countdown->start();
        tickers.fireAll(5);
        // Connected only after the five ticks, so anything it records comes from after the
        // closing.
        QSignalSpy changed(countdown, &CodeCountdown::changed);
        bed_->navigator()->pop();
        // Taken from the list of all tickers and not from the active ones, since the point is to
        // fire one that should have stopped.
        ManualTicker* ticker = tickers.tickers().last();
        ticker->fire();
        // Both outcomes are accepted: the countdown is gone with its page, or it still stands at
        // 60 - 5 = 55.
        QVERIFY(guard.isNull() || guard->remaining() == 55);
        QVERIFY(changed.isEmpty());
        QVERIFY(!ticker->isActive());
    }

    void countdownWithRealTimer() {
        TickerFactory realTickers;
        // The order of these locals matters: they are destroyed in reverse, so the countdown goes
        // first, then the override, and the factory outlives both.
        ScopedOverride<TickerFactory> useRealTickers(realTickers);
        // With a tick of one millisecond the sixty steps fit easily into the five seconds allowed
        // below.
        SignInTimings::tick = 1ms;
        CodeCountdown countdown(pushPage());
        countdown.start();
        QTRY_COMPARE_WITH_TIMEOUT(countdown.remaining(), 0, 5000);
        QVERIFY(!countdown.isRunning());
    }

    void errorToastIsRedCentredAndShort() {
        QWidget* page = pushPage();
        showSignInError(page, QStringLiteral("请先输入正确的手机号"));
        AppToast* toast = bed_->toast();
        QVERIFY(toast);
        QCOMPARE(toast->text(), QStringLiteral("请先输入正确的手机号"));
        QCOMPARE(toast->bar().backgroundColor, std::optional<QColor>(SignInColors::kError));
        QVERIFY(toast->bar().centered);
        QCOMPARE(toast->bar().duration, 2000ms);
        QVERIFY(toast->bar().closesOnTap);
        // A new one replaces it.
        showSignInSuccess(page, QStringLiteral("验证码已发送到手机 13800138000"));
        // The toast is fetched again, as the earlier pointer belongs to the one that has been
        // replaced.
        QCOMPARE(bed_->toast()->bar().backgroundColor, std::optional<QColor>(SignInColors::kSuccess));
    }

    void toastsOfAClosedPageAreDropped() {
        QWidget* page = pushPage();
        bed_->navigator()->pop();
        // Raised after the page has left the navigator, as happens when an answer arrives late.
        showSignInError(page, QStringLiteral("网络连接失败，请检查网络后重试"));
        QVERIFY(!bed_->toast());
    }

    void fieldRefusesTypingBeyondItsLimitAndCounts() {
        auto* field =
            new SignInField({.hint = QStringLiteral("请输入手机号"), .maxLength = 11, .showCounter = true});
        QWidget* page = pushPage();
        field->setParent(page);
        // setParent leaves a widget hidden, and the error label further down can only be visible
        // if the field itself is shown.
        field->show();
        // Thirteen digits are typed; the first eleven stay and the last two are refused.
        QTest::keyClicks(field->edit(), QStringLiteral("1380013800012"));
        QCOMPARE(field->text(), QStringLiteral("13800138000"));
        QCOMPARE(field->findChild<QLabel*>(QStringLiteral("signInFieldCounter"))->text(),
                 QStringLiteral("11/11"));
        QCOMPARE(field->edit()->placeholderText(), QStringLiteral("请输入手机号"));

        // A longer text set by the program stays as given; it can be shortened but not lengthened.
        field->setText(QStringLiteral(" 13800138000 "));
        QCOMPARE(field->text(), QStringLiteral(" 13800138000 "));
        // Moves the cursor to the end without selecting, so the 9 would be an addition and not a
        // replacement.
        field->edit()->end(false);
        QTest::keyClicks(field->edit(), QStringLiteral("9"));
        QCOMPARE(field->text(), QStringLiteral(" 13800138000 "));
        QTest::keyClick(field->edit(), Qt::Key_Backspace);
        QCOMPARE(field->text(), QStringLiteral(" 13800138000"));

        // setError returns true only when there is no message, so its result can serve directly as
        // the verdict on the field.
        QVERIFY(!field->setError(QStringLiteral("手机号格式不正确")));
        auto* error = field->findChild<QLabel*>(QStringLiteral("signInFieldError"));
        QVERIFY(error->isVisible());
        QCOMPARE(field->error(), QStringLiteral("手机号格式不正确"));
        QVERIFY(field->setError(std::nullopt));
        QVERIFY(!error->isVisible());
    }

    // A message is about the value it was given for: any change of the value, set by the program
    // or edited by the user, takes it away; the message line keeps its room either way.
    void fieldMessageGoesWithTheValue_data() {
        // The number selects the case of the switch in the test, so the rows and the cases must be
        // kept in step.
        QTest::addColumn<int>("change");
        QTest::newRow("the program sets another value") << 0;
        QTest::newRow("the program sets the same value") << 1;
        QTest::newRow("the user types") << 2;
        QTest::newRow("the user deletes") << 3;
        QTest::newRow("the user pastes over it") << 4;
    }
    void fieldMessageGoesWithTheValue() {
        QFETCH(int, change);
        QWidget* page = pushPage();
        auto* field = new SignInField({.hint = QStringLiteral("请输入手机号"), .maxLength = 11}, page);
        // A label right under the field: if the message line took or gave up room, this label
        // would move.
        auto* below = new QLabel(QStringLiteral("下面的控件"), page);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(field);
        layout->addWidget(below);
        layout->addStretch(1);
        field->setText(QStringLiteral("1380013800"));
        // The position is read only once the page is shown and laid out; an earlier reading would
        // not be a valid reference.
        QTRY_VERIFY(below->isVisible());
        const QRect belowAt = below->geometry();

        QVERIFY(!field->setError(QStringLiteral("手机号必须为11位数字")));
        // Layout changes are carried out through posted events. Without this the label would seem
        // to stay put merely because no new layout had run yet.
        QCoreApplication::processEvents();
        QCOMPARE(below->geometry(), belowAt);
        field->edit()->setFocus();
        switch (change) {
            case 0:
                field->setText(QStringLiteral("13800138000"));
                break;
            case 1:
                // QLineEdit does not emit textChanged for an equal text, so clearing the message
                // here cannot rest on that signal alone.
                field->setText(QStringLiteral("1380013800"));
                break;
            case 2:
                // Goes from ten digits to eleven, which the limit still lets in.
                QTest::keyClicks(field->edit(), QStringLiteral("0"));
                break;
            case 3:
                QTest::keyClick(field->edit(), Qt::Key_Backspace);
                break;
            case 4:
                field->edit()->selectAll();
                // insert() replaces the selection just as a paste does, without touching the
                // clipboard.
                field->edit()->insert(QStringLiteral("13900139000"));
                break;
        }
        QCOMPARE(field->error(), QString());
        QVERIFY(!field->findChild<QLabel*>(QStringLiteral("signInFieldError"))->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(below->geometry(), belowAt);
        // Validation still runs only when asked: the field shows nothing of its own accord.
        field->setText(QString());
        QCOMPARE(field->error(), QString());
    }

    void secretFieldFlipsItsMasking() {
        SignInField field({.hint = QStringLiteral("请设置密码"), .secret = true});
        QVERIFY(field.isMasked());
        QVERIFY(field.eyeAction());
        // Triggers the action directly, which does the same as clicking the icon but needs no
        // visible field.
        field.eyeAction()->trigger();
        QVERIFY(!field.isMasked());
        QCOMPARE(field.edit()->echoMode(), QLineEdit::Normal);
        field.eyeAction()->trigger();
        QVERIFY(field.isMasked());
        SignInField plain({.hint = QStringLiteral("验证码")});
        QVERIFY(!plain.eyeAction());
    }

    void unmetListShowsOnlyWhatIsMissing() {
        QWidget holder;
        // Owned by the holder, which is never shown. That is why the checks use isHidden, which
        // reports the list's own state, and not isVisible, which would be false throughout.
        auto& list = *new UnmetPasswordConditions(&holder);
        // Three lowercase letters meet one of the five conditions, so the other four are listed.
        list.setPassword(QStringLiteral("abc"));
        QCOMPARE(list.labels(),
                 (QStringList{QStringLiteral("至少8个字符"), QStringLiteral("包含数字"),
                              QStringLiteral("包含大写字母"), QStringLiteral("包含特殊字符")}));
        QCOMPARE(list.findChildren<QLabel*>(QStringLiteral("signInIssueText")).size(), 4);
        QVERIFY(!list.isHidden());
        // As tall as its lines: two rows of two, then one row.
        const int twoRows = list.sizeHint().height();
        list.setPassword(QStringLiteral("Abcdefg1!"));
        QVERIFY(list.labels().isEmpty());
        QVERIFY(list.isHidden());
        list.setPassword(QStringLiteral("Abcdefg1"));
        QCOMPARE(list.labels(), QStringList{QStringLiteral("包含特殊字符")});
        const int oneRow = list.sizeHint().height();
        // The size hint is used because nothing is laid out on screen. The factor leaves room for
        // spacing: if one row is 20 high, two rows must be more than 30.
        QVERIFY2(oneRow > 0 && twoRows > oneRow * 3 / 2,
                 qPrintable(QStringLiteral("%1 %2").arg(oneRow).arg(twoRows)));
        // An empty password meets no condition, yet the list stays hidden: nothing is complained
        // about before typing starts.
        list.setPassword(QString());
        QVERIFY(list.isHidden());
    }

    void checklistViewShowsAllFive() {
        PasswordChecklistView view;
        view.setChecklist(PasswordChecklist::of(QStringLiteral("abcdefgh")));
        const auto labels = view.findChildren<QLabel*>(QStringLiteral("checklistText"));
        QCOMPARE(labels.size(), 5);
        QStringList met;
        // All five labels exist whatever the password is; the "met" property tells them apart.
        // Eight lowercase letters satisfy the length and the lowercase condition only.
        for (QLabel* label : labels)
            if (label->property("met").toBool()) met << label->text();
        QCOMPARE(met, (QStringList{QStringLiteral("至少8个字符"), QStringLiteral("包含小写字母")}));
    }

    void busyButtonShowsOnlyASpinner() {
        auto* button = new QPushButton(QStringLiteral("注  册"), pushPage());
        button->show();
        setSignInButtonBusy(button, true);
        QVERIFY(isSignInButtonBusy(button));
        QVERIFY(!button->isEnabled());
        QVERIFY(button->text().isEmpty());
        // Asking twice must not overwrite the remembered label with the now empty text, and a
        // single false must undo both calls.
        setSignInButtonBusy(button, true);
        setSignInButtonBusy(button, false);
        QVERIFY(!isSignInButtonBusy(button));
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("注  册"));
    }
};

// The moc source has to be included after the class because the Q_OBJECT class is defined in this
// .cpp file and not in a header.
MOSS_GUI_TEST(TestSignInWidgets, ui)
#include "test_sign_in_widgets.moc"
