#include "support/client_session.h"
#include "support/screenshot.h"
#include "support/test_registry.h"
#include "support/wheel_turn.h"
#include "ui/acct/books/acct_book_query_page.h"
#include "ui/acct/setup/acct_setup_page.h"
#include "ui/home/home_page.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/form_kit.h"
#include "ui/ports/acct_pages.h"
#include "ui/ports/profile_pages.h"
#include "ui/profile/profile_section_page.h"
#include "ui/recognition/tts_config_page.h"
#include "ui/shell/main_window.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <map>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A field whose value the wheel could step, with the value it shows.
bool choiceCanStep(const QWidget* field) {
    if (const auto* combo = qobject_cast<const QComboBox*>(field)) return combo->count() > 1;
    const auto* spin = qobject_cast<const QAbstractSpinBox*>(field);
    return spin && spin->isEnabled() && !spin->isReadOnly();
}

QString choiceValue(const QWidget* field) {
    if (const auto* combo = qobject_cast<const QComboBox*>(field)) return combo->currentText();
    return static_cast<const QAbstractSpinBox*>(field)->text();
}

QList<QWidget*> choiceFieldsIn(const QWidget* root) {
    QList<QWidget*> fields;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!qobject_cast<QComboBox*>(widget) && !qobject_cast<QAbstractSpinBox*>(widget)) continue;
        if (widget->isVisible() && choiceCanStep(widget)) fields << widget;
    }
    return fields;
}

QString choiceName(const QWidget* field) {
    return field->objectName().isEmpty() ? QString::fromLatin1(field->metaObject()->className())
                                         : field->objectName();
}

}  // namespace

// The wheel never changes a choice the user has not taken up, in the running client: every dialog
// of the kit and every page with drop-downs, spin boxes or date fields opens with none of them
// focused, and a turn of the wheel either way over each leaves its value. Once the user clicks a
// field or tabs into it, it shows its focus and the wheel steps it.
class TestClientChoiceFields : public QObject {
    Q_OBJECT

    std::optional<ClientSession> client_;
    QPointer<AppDialog> dialog_;

    // The dialog open on the client's window, waited for.
    AppDialog* openDialogNamed(const QString& name) {
        AppDialog* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                found = client_->window()->findChild<AppDialog*>(name);
                return found && found->isVisible();
            },
            10000);
        return found;
    }

    // What the case opens, on the client's window: the widget holding its fields.
    QWidget* open(const QString& what) {
        if (what == u"export dialog") {
            ProfileSectionPage* section = nullptr;
            for (const QString& title : {u"服务"_s, u"账户设置"_s})
                if ((section = client_->openProfileSection(title)) && section->tile(u"导出数据"_s)) break;
            if (!section || !section->tile(u"导出数据"_s)) return nullptr;
            QTest::mouseClick(section->tile(u"导出数据"_s), Qt::LeftButton);
            return dialog_ = openDialogNamed(u"exportDialog"_s);
        }
        if (what == u"form dialog") {
            auto* dialog =
                new FormDialog<int>(client_->top<QWidget>(),
                                    {.title = u"记一笔"_s, .objectName = u"formDialog"_s}, [] { return 1; });
            auto* kind = new QComboBox();
            kind->addItems({u"支出"_s, u"收入"_s, u"转账"_s});
            kind->setCurrentIndex(1);
            dialog->addField(u"类型"_s, kind);
            auto* count = new QSpinBox();
            count->setRange(1, 12);
            count->setValue(6);
            dialog->addField(u"期数"_s, count);
            auto* amount = new QDoubleSpinBox();
            amount->setRange(0, 10000);
            amount->setValue(35.5);
            dialog->addField(u"金额"_s, amount);
            dialog->addField(u"日期"_s, new QDateEdit(QDate(2026, 3, 15)));
            dialog->addField(u"备注"_s, new QLineEdit());
            results_.push_back(openValueDialog<int>(dialog));
            return dialog_ = openDialogNamed(u"formDialog"_s);
        }
        if (what == u"voice settings page") {
            auto* page = client_->push(new TtsConfigPage(ClientSession::kPhone));
            (void)QTest::qWaitFor([page] { return !page->loading(); }, 10000);
            return page;
        }
        if (what == u"book query page") return client_->push(new AcctBookQueryPage(ClientSession::kPhone, 2));
        // The other pages with such fields, as the client's page factories make them for the
        // entries that open them.
        const QString phone = ClientSession::kPhone;
        const std::map<QString, std::function<QWidget*()>> pages = {
            {u"voucher list page"_s, [&] { return AcctPages::acctVoucherList(phone, 2, 2026, 3); }},
            {u"report page"_s, [&] { return AcctPages::acctReport(phone, 2, u"FULL"_s); }},
            {u"tax adjustment page"_s, [&] { return AcctPages::acctTaxAdjust(phone, 2); }},
            {u"tax export page"_s, [&] { return AcctPages::acctTaxExport(phone, 2, false); }},
            {u"bank reconciliation page"_s, [&] { return AcctPages::acctBankReconciliation(phone, 2); }},
            {u"year end page"_s, [&] { return AcctPages::acctYearEnd(phone, 2, true); }},
            {u"invoice and tax page"_s, [&] { return AcctPages::acctInvoiceTax(phone, 2); }},
            {u"books set-up page"_s, [&] { return AcctPages::acctSetup(phone, 2, u"个体户"_s); }},
        };
        const auto found = pages.find(what);
        if (found == pages.end()) return nullptr;
        QWidget* page = client_->push(found->second());
        // Its first loads answer (the fake service refuses what it was not given).
        QCoreApplication::processEvents();
        // The set-up page shows its fields once its first reads are in.
        if (auto* setup = qobject_cast<AcctSetupPage*>(page))
            (void)QTest::qWaitFor([setup] { return !setup->wizard()->isFirstReading(); }, 10000);
        return page;
    }

    void close() {
        if (dialog_) {
            QTest::keyClick(dialog_, Qt::Key_Escape);
            if (dialog_ && !dialog_->isClosed()) dialog_->reject();
            QTRY_VERIFY(!dialog_ || !dialog_->isVisible());
        }
        client_->backHome();
    }

    std::vector<QCoro::Task<std::optional<int>>> results_;

private slots:
    void initTestCase() {
        client_.emplace();
        client_->service().on("GET", u"/mosstally/tts/config/"_s + ClientSession::kPhone,
                              FakeReply::envelope(1000, {{"language", "zh-CN"}, {"voice", "default"}}));
        // The set-up page's reads: a ledger without books yet.
        client_->service().on("GET", u"/mosstally/api/acct/profile"_s,
                              FakeReply::envelope(1000, {{"registered", false}}));
        client_->service().on("GET", u"/mosstally/api/acct/opening"_s,
                              FakeReply::envelope(1000, {{"list", Json::array()}}));
        QVERIFY(client_->signIn());
    }
    void cleanup() { close(); }
    void cleanupTestCase() {
        results_.clear();
        client_.reset();
    }

    void cases_data() {
        QTest::addColumn<QString>("what");
        for (const char* what :
             {"export dialog", "form dialog", "voice settings page", "book query page", "voucher list page",
              "report page", "tax adjustment page", "tax export page", "bank reconciliation page",
              "year end page", "invoice and tax page", "books set-up page"})
            QTest::newRow(what) << QString::fromUtf8(what);
    }

    void opensWithNoChoiceFocused_data() { cases_data(); }
    void opensWithNoChoiceFocused() {
        QFETCH(QString, what);
        QWidget* root = open(what);
        QVERIFY(root);
        const QList<QWidget*> fields = choiceFieldsIn(root);
        QVERIFY2(!fields.isEmpty(), "no drop-down, spin box or date field to turn the wheel over");
        QWidget* focus = QApplication::focusWidget();
        for (QWidget* field : fields)
            QVERIFY2(!focus || (focus != field && !field->isAncestorOf(focus)),
                     qPrintable(choiceName(field)));
    }

    void theWheelLeavesUntouchedChoices_data() { cases_data(); }
    void theWheelLeavesUntouchedChoices() {
        QFETCH(QString, what);
        QWidget* root = open(what);
        QVERIFY(root);
        const QList<QWidget*> fields = choiceFieldsIn(root);
        QVERIFY(!fields.isEmpty());
        for (QWidget* field : fields) {
            const QString value = choiceValue(field);
            for (int notches : {-1, 1, -1}) {
                turnWheel(field, field->rect().center(), notches);
                QCOMPARE(choiceValue(field), value);
            }
            QVERIFY2(!field->property("focusVisible").toBool(), qPrintable(choiceName(field)));
        }
    }

    // Clicked, a field shows its focus and the wheel steps it.
    void aChoiceTakenUpStepsAndShowsIt_data() {
        QTest::addColumn<QString>("what");
        for (const char* what : {"export dialog", "form dialog", "voice settings page", "book query page"})
            QTest::newRow(what) << QString::fromUtf8(what);
    }
    void aChoiceTakenUpStepsAndShowsIt() {
        QFETCH(QString, what);
        QWidget* root = open(what);
        QVERIFY(root);
        QList<QWidget*> fields = choiceFieldsIn(root);
        QVERIFY(!fields.isEmpty());
        QWidget* field = fields.first();
        // A click on a spin box's middle takes it up without stepping it; a drop-down opens its
        // list, which Escape closes, leaving the drop-down focused.
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(8, field->height() / 2));
        if (auto* combo = qobject_cast<QComboBox*>(field)) {
            QTRY_VERIFY(combo->view()->isVisible());
            QTest::keyClick(combo->view(), Qt::Key_Escape);
            QTRY_VERIFY(!combo->view()->isVisible());
        }
        QTRY_VERIFY(field->hasFocus());
        QVERIFY(field->property("focusVisible").toBool());
        grabAndSave(client_->window(), u"choice_taken_up_%1.png"_s.arg(QString(what).replace(u' ', u'_')));
        const QString value = choiceValue(field);
        // One way or the other, whichever end the value stands at.
        turnWheel(field, field->rect().center(), -1);
        if (choiceValue(field) == value) turnWheel(field, field->rect().center(), 2);
        QVERIFY2(choiceValue(field) != value, qPrintable(choiceName(field)));
    }
};

MOSS_GUI_TEST(TestClientChoiceFields, x11wm)
#include "test_client_choice_fields.moc"
