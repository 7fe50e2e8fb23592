/*
 * Checks what the mapping page shows and does when its four reads (ledgers, subjects, map,
 * categories) succeed, fail, overtake each other or are repeated. Each test calls script() for the
 * usual replies, replaces single routes where it needs a failure or a held reply, and then opens
 * the page. Results are read from the list model by role and from page_->map(), while clicks go
 * through the real buttons and the viewport. Replacements have to follow script() and precede the
 * load they are meant for, because the later registration of a route is the one that answers.
 */
#include "base/ledger_categories.h"
#include "base/spawn.h"
#include "core/acct/mapping/acct_category_map_wire.h"
#include "core/ledger/ledger_type_store.h"
#include "core/ledger/ledger_type_store_wire.h"
#include "support/await_task.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/acct/mapping/acct_category_map_page.h"
#include "ui/kit/dialogs.h"
#include "ui/ports/acct_pages.h"

#include <QLabel>
#include <QListView>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctCategoryMapPagePhone = u"13800138000"_s;
const QString kAcctCategoryMapPageMap = u"/mosstally/api/acct/category-map"_s;
const QString kAcctCategoryMapPageSubjects = u"/mosstally/api/acct/subjects"_s;
const QString kCategories = u"/mosstally/category/list/13800138000"_s;
const QString kAcctCategoryMapPageLedgers = u"/mosstally/ledger/list/13800138000"_s;

// The map and the subjects come as an object with a "list" member, while categories and ledgers
// are a bare array in the envelope; hence this helper serves only the first two.
FakeReply acctCategoryMapPageListReply(const char* list) {
    return FakeReply::envelope(1000, {{"list", Json::parse(list)}});
}

const char* kAcctCategoryMapPageChart = R"([{"code":"504","name":"营业费用"},{"code":"101","name":"现金"},
    {"code":"102","name":"银行存款"},{"code":"501","name":"营业收入"},{"code":"521","name":"税后列支费用"}])";

QString firstBusinessExpense() {
    return businessExpenseCategories.front().name.toString();
}
QString firstPersonalExpense() {
    return personalExpenseCategories.front().name.toString();
}

}  // namespace

// The mapping page against a scripted service: its sections and tiles, the failures of each read,
// the ledger kind, the navigation and the AI badge.
class TestAcctCategoryMapPage : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    AcctCategoryMapPage* page_ = nullptr;

    FakeService& service() { return bed_->service(); }
    // Taken from the view each time, so it needs an open page; page_ is null between tests.
    QAbstractItemModel* model() const { return page_->listView()->model(); }
    // The text lines of a tile or header come from their own role. Single-line rows such as the
    // error are read with displayAt() through the default display role.
    QStringList linesAt(int row) const {
        return model()->data(model()->index(row, 0), AcctCategoryMapPage::kLinesRole).toStringList();
    }
    QString displayAt(int row) const { return model()->data(model()->index(row, 0)).toString(); }

    // Gives each route a good reply. The default categories add one custom name per kind, 打印 for
    // expense and 收租 for income.
    void script(const QString& map, const char* categories = R"([{"name":"打印","type":"expense"},
                                                                  {"name":"收租","type":"income"}])") {
        // Two ledgers of different type, so a test picks the kind of the page by the ledger name
        // it passes to open().
        service().on(
            "GET", kAcctCategoryMapPageLedgers,
            FakeReply::envelope(1000, Json::parse(R"([{"id":7,"name":"个体户","ledger_type":"business"},
                                                               {"id":8,"name":"店铺","ledger_type":"personal"}])")));
        service().on("GET", kAcctCategoryMapPageSubjects,
                     acctCategoryMapPageListReply(kAcctCategoryMapPageChart));
        service().on("GET", kAcctCategoryMapPageMap, acctCategoryMapPageListReply(map.toUtf8().constData()));
        service().on("GET", kCategories, FakeReply::envelope(1000, Json::parse(categories)));
    }
    // Waits for the load only. The ledger type comes from another read, so tests that depend on
    // the kind wait for isBusiness() themselves.
    bool open(const QString& ledgerName = u"个体户"_s) {
        page_ = new AcctCategoryMapPage(kAcctCategoryMapPagePhone, 42, ledgerName);
        if (!bed_->open(page_)) return false;
        return QTest::qWaitFor([this] { return !page_->map().isLoading(); }, 5000);
    }

private slots:
    void init() {
        // A new bed for each test function and each data row, so request counts start from zero.
        bed_.emplace();
        bed_->signIn(kAcctCategoryMapPagePhone);
    }
    void cleanup() {
        // The bed has the page; only the pointer is dropped here.
        page_ = nullptr;
        bed_.reset();
    }

    // The tax note names the subjects of the chart read: SIMPLE books have one expense subject,
    // no 504 and no 521.
    void taxNoteNamesTheChartsSubjects_data() {
        QTest::addColumn<QByteArray>("chart");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("absent");
        // "32 " ends in a space because the note writes a subject as code, space, name. The bare
        // digits could also turn up inside another number.
        QTest::newRow("FULL") << QByteArray(kAcctCategoryMapPageChart)
                              << QStringList{u"504 营业费用"_s, u"521 税后列支费用"_s}
                              << QStringList{u"32 "_s};
        // Here the wanted texts include phrases without a code, since this chart has no subject of
        // its own for costs that are not deductible.
        QTest::newRow("SIMPLE") << QByteArray(
                                       R"([{"code":"01","name":"现金及存款"},{"code":"31","name":"营业收入"},
            {"code":"32","name":"营业费用"},{"code":"07","name":"其他货币资金"},
            {"code":"0701","name":"微信商户","parent_code":"07"}])")
                                << QStringList{u"32 营业费用"_s, u"不得税前扣除"_s, u"年度纳税调整表"_s}
                                << QStringList{u"504"_s, u"521"_s};
    }
    void taxNoteNamesTheChartsSubjects() {
        QFETCH(QByteArray, chart);
        QFETCH(QStringList, named);
        QFETCH(QStringList, absent);
        script(u"[]"_s);
        // Replaces the chart set by script(), so it must stand after that call and before open().
        service().on("GET", kAcctCategoryMapPageSubjects, acctCategoryMapPageListReply(chart.constData()));
        QVERIFY(open());
        const QString note = bed_->find<QLabel>(u"acctCategoryMapNote"_s)->text();
        // The whole note is printed on failure, as the missing part alone would not show what was
        // written instead.
        for (const QString& part : named) QVERIFY2(note.contains(part), qPrintable(note));
        for (const QString& part : absent) QVERIFY2(!note.contains(part), qPrintable(note));
    }

    void sectionsTilesAndCounts() {
        // Two expense categories are mapped: the first preset, and 打印 with AI members. Everything
        // else stays unmapped, which the counts below rely on.
        script(QString(R"([{"category":"%1","is_expense":1,"subject_code":"504","counter_subject_code":"101"},
                           {"category":"打印","is_expense":1,"subject_code":"521","counter_subject_code":"101",
                            "is_ai":1,"ai_source":"ai","ai_reason":"办公打印","ai_confidence":0.856}])")
                   .arg(firstBusinessExpense()));
        QVERIFY(open());
        QTRY_VERIFY(page_->map().isBusiness());
        const int expenseHeader = page_->headerRow(true);
        const int incomeHeader = page_->headerRow(false);
        // The expense header is not the first row, and the whole expense section comes before the
        // income header.
        QVERIFY(expenseHeader > 0 && incomeHeader > expenseHeader);
        // n is the presets plus the one custom expense. With 10 presets it would be 11, and the
        // header would read 11 in total, 10 preset and 1 custom, with 9 unmapped because two of
        // them have a row.
        const int n = int(businessExpenseCategories.size()) + 1;
        QCOMPARE(linesAt(expenseHeader),
                 QStringList({u"支出类别（共 %1 个：系统预置 %2 · 用户自定义 1）"_s.arg(n).arg(n - 1),
                              u"其中 %1 个类别尚未配置映射，点对应行即可配置"_s.arg(n - 2)}));
        const int first = page_->tileRow(firstBusinessExpense(), true);
        QCOMPARE(first, expenseHeader + 1);
        QCOMPARE(linesAt(first), QStringList({"借 504 营业费用", "贷 101 现金", "类别来源：系统预置",
                                              "能否税前扣除：可税前扣除"}));
        const int custom = page_->tileRow(u"打印"_s, true);
        QCOMPARE(custom, incomeHeader - 1);  // custom names after the presets
        // The confidence is shown as a rounded whole percentage: 0.856 gives 86%.
        QCOMPARE(page_->badgeTooltip(custom), u"AI 判定｜办公打印｜置信度 86%｜点击查看详情"_s);
        // A row without AI members has no badge text.
        QVERIFY(page_->badgeTooltip(first).isEmpty());
        // 收租 has no mapping row but still gets a tile, as tiles come from the categories and not
        // from the map.
        QVERIFY(page_->tileRow(u"收租"_s, false) > incomeHeader);
        // The entry for adding a mapping closes the list, after both sections.
        QCOMPARE(
            model()->data(model()->index(model()->rowCount() - 1, 0), AcctCategoryMapPage::kKindRole).toInt(),
            int(AcctCategoryMapPage::Kind::add));
        // A load that succeeds is silent.
        QCOMPARE(bed_->toastText(), QString());
    }

    void aiDetailShowsPlainTexts() {
        // is_ai is a boolean here and the number 1 in the test above; the page has to take both.
        script(
            uR"([{"category":"打印","is_expense":1,"subject_code":"521","counter_subject_code":"101",
                     "is_ai":true,"ai_source":"ai","ai_reason":"<b>粗体</b>","ai_confidence":0.9,
                     "ai_basis":["个体工商户会计制度"]}])"_s);
        QVERIFY(open());
        const int row = page_->tileRow(u"打印"_s, true);
        // The badge's rectangle is used as a position in the viewport, so the row must be scrolled
        // into view before the click is aimed.
        page_->listView()->scrollTo(model()->index(row, 0));
        QTest::mouseClick(page_->listView()->viewport(), Qt::LeftButton, {}, page_->badgeRect(row).center());
        QTRY_VERIFY(bed_->find<AppDialog>(u"acctAiDetailDialog"_s));
        auto* dialog = bed_->find<AppDialog>(u"acctAiDetailDialog"_s);
        auto* reason = dialog->findChild<QLabel*>(u"acctAiDetailReason"_s);
        QCOMPARE(reason->text(), u"判定理由：<b>粗体</b>"_s);
        // A QLabel left on its automatic format would treat this text as rich text and hide the
        // tags. The plain format keeps text from the service literal.
        QCOMPARE(reason->textFormat(), Qt::PlainText);
        QCOMPARE(dialog->findChild<QLabel*>(u"acctAiDetailSubjects"_s)->text(),
                 u"借 521 税后列支费用　贷 101 现金"_s);
        QCOMPARE(dialog->findChild<QLabel*>(u"acctAiDetailConfidence"_s)->text(), u"置信度：90%"_s);
        QCOMPARE(dialog->findChild<QLabel*>(u"acctAiDetailBasis"_s)->text(), u"1. 个体工商户会计制度"_s);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"acctAiDetailClose"_s), Qt::LeftButton);
        QTRY_VERIFY(!bed_->find<AppDialog>(u"acctAiDetailDialog"_s));
    }

    void failedMapReadShowsItsMessage() {
        script(u"[]"_s);
        service().on("GET", kAcctCategoryMapPageMap,
                     FakeReply::envelope(3816, nullptr, u"该账本尚未启用合规记账，请先完成建账"_s));
        QVERIFY(open());
        QCOMPARE(page_->map().errorText(), u"该账本尚未启用合规记账，请先完成建账"_s);
        // The error takes row 1, ahead of the sections, which are still listed.
        QCOMPARE(model()->data(model()->index(1, 0), AcctCategoryMapPage::kKindRole).toInt(),
                 int(AcctCategoryMapPage::Kind::error));
        QCOMPARE(displayAt(1), u"该账本尚未启用合规记账，请先完成建账"_s);
        // value(3) gives an empty string if the tile has fewer lines, so the comparison fails
        // instead of reading past the end.
        QCOMPARE(linesAt(page_->tileRow(firstBusinessExpense(), true)).value(3),
                 u"尚未配置映射：点本行选择借方与贷方科目"_s);
        // A failed read is not the same as an empty map: the script's "[]" would count as a map,
        // this does not.
        QVERIFY(!page_->map().hasMap());
    }

    void failedSubjectsReadGivesNoNote() {
        // The row has no is_expense member and must still be found under the expense tile, so a
        // missing member counts as expense.
        script(QString(R"([{"category":"%1","subject_code":"999","counter_subject_code":"101"}])")
                   .arg(firstBusinessExpense()));
        service().on("GET", kAcctCategoryMapPageSubjects, FakeReply::envelope(2003, nullptr, u"参数错误"_s));
        QVERIFY(open());
        // Only the map read sets the error text. Losing the subjects costs the names, and the
        // tiles fall back on bare codes.
        QVERIFY(page_->map().errorText().isEmpty());
        const QStringList lines = linesAt(page_->tileRow(firstBusinessExpense(), true));
        QCOMPARE(lines.mid(0, 2), QStringList({"借 999", "贷 101"}));
        QCOMPARE(lines.size(), 4);  // no red note while the chart is empty
    }

    void failedCategoryListListsPresetsOnly() {
        script(u"[]"_s);
        // Fails twice over, with status 500 and a body that is not JSON. The presets do not depend
        // on this read and must stay.
        service().on("GET", kCategories, FakeReply::raw("not json", "text/plain", 500));
        QVERIFY(open());
        QVERIFY(page_->map().customCategories().isEmpty());
        // tileRow() returns -1 for a category that has no tile.
        QCOMPARE(page_->tileRow(u"打印"_s, true), -1);
        QVERIFY(page_->tileRow(firstBusinessExpense(), true) > 0);
    }

    // The list read of the ledger's own name, and a kind that changes reloads with the other tables.
    void ledgerKindChangeReloads() {
        script(u"[]"_s);
        // Opened under the second ledger's name, which starts out as personal.
        QVERIFY(open(u"店铺"_s));
        QTRY_VERIFY(LedgerTypeStore::isLoaded(kAcctCategoryMapPagePhone));
        QCOMPARE(service().requestsTo(kCategories).first().queryValue(u"ledger"_s), u"店铺"_s);
        QVERIFY(!page_->map().isBusiness());
        QVERIFY(page_->tileRow(firstPersonalExpense(), true) > 0);
        // Counted before the change, so that the wait below can only be met by a new read.
        const int reads = service().countOf("GET", kAcctCategoryMapPageMap);
        // Hands in a ledger list as if another read had fetched it. Only 店铺 changes, from personal
        // to business.
        noteLedgerList(kAcctCategoryMapPagePhone,
                       Json::parse(R"([{"id":7,"name":"个体户","ledger_type":"business"},
                                                             {"id":8,"name":"店铺","ledger_type":"business"}])"));
        QTRY_VERIFY(page_->map().isBusiness());
        // The waits follow the course of the reload: the kind changes, a further map read goes
        // out, then the load ends. Checking tiles earlier could meet a half-done reload.
        QTRY_VERIFY(service().countOf("GET", kAcctCategoryMapPageMap) > reads);
        QTRY_VERIFY(!page_->map().isLoading());
        QVERIFY(page_->tileRow(firstBusinessExpense(), true) > 0);
    }

    void emptyLedgerNameReadsWithoutLedger() {
        script(u"[]"_s);
        QVERIFY(open(QString()));
        QTRY_VERIFY(page_->map().isBusiness());  // the kind of "个体户"
        const FakeRequest request = service().requestsTo(kCategories).first();
        // With no name the parameter is left out altogether and not sent empty.
        QVERIFY(!request.queryItems.hasQueryItem(u"ledger"_s));
    }

    // Only the newest load applies: an older reply that ends last changes nothing.
    void overtakenLoadIsDropped() {
        script(u"[]"_s);
        // The first map read gets the held reply with 旧, the second gets 新 at once, so the older
        // load is sure to end last.
        service().onSequence(
            "GET", kAcctCategoryMapPageMap,
            {acctCategoryMapPageListReply(
                 R"([{"category":"旧","subject_code":"504","counter_subject_code":"101"}])")
                 .held(u"old"_s),
             acctCategoryMapPageListReply(
                 R"([{"category":"新","subject_code":"504","counter_subject_code":"101"}])")});
        // The page is built here and not through open(), which would wait in vain for a load whose
        // reply is held.
        page_ = new AcctCategoryMapPage(kAcctCategoryMapPagePhone, 42, u"个体户"_s);
        QVERIFY(bed_->open(page_));
        // The second load may start only when the first has taken its reply; otherwise the two
        // could swap their places in the sequence.
        QTRY_COMPARE(service().heldCount(u"old"_s), 1);
        spawn(page_->map().load(), u"test"_s);
        QTRY_VERIFY(!page_->map().isLoading());
        QCOMPARE(json::text(page_->map().wire().rows[0], "category"), u"新"_s);
        service().release(u"old"_s);
        // Waits until the late reply has really been received. Without this the check below would
        // pass merely because nothing had happened yet.
        QTRY_COMPARE(service().receivedCount(kAcctCategoryMapPageMap), 2);
        QTRY_COMPARE(service().countOf("GET", kCategories), 2);
        QCOMPARE(json::text(page_->map().wire().rows[0], "category"), u"新"_s);
    }

    void navigation() {
        script(u"[]"_s);
        // Keeps the map read pending, so the page is open but has no sections to jump to.
        service().on("GET", kAcctCategoryMapPageMap, acctCategoryMapPageListReply("[]").held(u"map"_s));
        page_ = new AcctCategoryMapPage(kAcctCategoryMapPagePhone, 42, u"个体户"_s);
        QVERIFY(bed_->open(page_));
        QTest::mouseClick(bed_->find<QPushButton>(u"acctCategoryMapNav_收入区"_s), Qt::LeftButton);
        // While the map is still out both jumps answer with a toast and do not scroll, even though
        // presets exist.
        QCOMPARE(bed_->toastText(), u"本账套暂无收入类别"_s);
        QTest::mouseClick(bed_->find<QPushButton>(u"acctCategoryMapNav_支出区"_s), Qt::LeftButton);
        QCOMPARE(bed_->toastText(), u"本账套暂无支出类别"_s);
        QTRY_COMPARE(service().heldCount(u"map"_s), 1);
        service().release(u"map"_s);
        QTRY_VERIFY(!page_->map().isLoading());
        QTest::mouseClick(bed_->find<QPushButton>(u"acctCategoryMapNav_收入区"_s), Qt::LeftButton);
        // After the load the same button scrolls through an animation that is a child of the page.
        auto* animation = page_->findChild<QPropertyAnimation*>();
        QVERIFY(animation);
        QCOMPARE(animation->duration(), 300);
        QCOMPARE(animation->easingCurve().type(), QEasingCurve::InOutCubic);
        const QRect header =
            page_->listView()->visualRect(page_->listView()->model()->index(page_->headerRow(false), 0));
        // The header's top is relative to the viewport, so the scroll value is added to get its
        // place in the content, and the bar's maximum caps it. A top of 700 at scroll value 50
        // gives 750, but with a maximum of 600 the animation ends at 600. The sum stays the same
        // while the view moves, so the check does not depend on how far the animation has run.
        QCOMPARE(animation->endValue().toInt(),
                 std::min(header.top() + page_->listView()->verticalScrollBar()->value(),
                          page_->listView()->verticalScrollBar()->maximum()));
    }

    void taxAdjustAndGuide() {
        script(u"[]"_s);
        QVERIFY(open());
        AcctPages::acctTaxAdjust = [](const QString& phone, qint64 ledgerId) -> QWidget* {
            auto* w = new QWidget();
            w->setObjectName(u"taxAdjust_%1_%2"_s.arg(phone).arg(ledgerId));
            return w;
        };
        // The guide the shell installs: the five choices with their meanings.
        QVERIFY(AcctPages::acctTaxDeductibilityGuideDialog);
        QTest::mouseClick(bed_->find<QPushButton>(u"acctCategoryMapGuide"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>(u"acctTaxDeductibilityGuide"_s));
        QStringList guide;
        for (auto* label : bed_->find<AppDialog>(u"acctTaxDeductibilityGuide"_s)->findChildren<QLabel*>())
            guide.append(label->text());
        // The text has no bullet here, which tells this guide from the plain list checked further
        // down.
        QVERIFY(guide.contains(u"不得税前扣除（税后列支）"_s));
        QTest::mouseClick(bed_->find<QPushButton>(u"acctGuideOk"_s), Qt::LeftButton);
        QTRY_VERIFY(!bed_->find<AppDialog>(u"acctTaxDeductibilityGuide"_s));

        // Without it, the plain list of the five kinds.
        const auto installed = std::exchange(AcctPages::acctTaxDeductibilityGuideDialog, nullptr);
        QTest::mouseClick(bed_->find<QPushButton>(u"acctCategoryMapGuide"_s), Qt::LeftButton);
        QTRY_VERIFY(bed_->find<AppDialog>(u"acctTaxDeductibilityGuide"_s));
        QStringList texts;
        for (auto* label : bed_->find<AppDialog>(u"acctTaxDeductibilityGuide"_s)->findChildren<QLabel*>())
            texts.append(label->text());
        QVERIFY(texts.contains(u"「能否税前扣除」怎么选"_s));
        QVERIFY(texts.contains(u"· 不得税前扣除（税后列支）"_s));
        // The plain list uses another name for its button than the installed guide, although both
        // dialogs have the same object name.
        QTest::mouseClick(bed_->find<QPushButton>(u"acctTaxDeductibilityGuideOk"_s), Qt::LeftButton);
        QTRY_VERIFY(!bed_->find<AppDialog>(u"acctTaxDeductibilityGuide"_s));
        AcctPages::acctTaxDeductibilityGuideDialog = installed;
        QTest::mouseClick(bed_->find<QPushButton>(u"acctCategoryMapTaxAdjust"_s), Qt::LeftButton);
        // There may be no top widget yet while the new page is opening, so null is mapped to an
        // empty name and the comparison simply tries again.
        QTRY_COMPARE(bed_->top<QWidget>() ? bed_->top<QWidget>()->objectName() : QString(),
                     u"taxAdjust_13800138000_42"_s);
    }
};

MOSS_GUI_TEST(TestAcctCategoryMapPage, ui)
#include "test_acct_category_map_page.moc"
