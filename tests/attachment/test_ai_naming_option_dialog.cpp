/*
 * Drives the dialog that asks, ahead of a batch upload, whether pictures should be named from
 * their content. Each data row gets a fresh bed and page, starts the dialog as a task, finds the
 * open dialog's parts by object name, operates them, and only then awaits the task. The answer has
 * three states: true or false after the start button, and an empty optional when the dialog is
 * cancelled or left with Escape.
 */
#include "support/await_task.h"
#include "support/metatypes.h"
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "ui/attachment/ai_naming_option_dialog.h"
#include "ui/kit/dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// The question before a batch upload whether pictures get names from their content.
class TestAiNamingOptionDialog : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QWidget* page_ = nullptr;

    AppDialog* dialog() const { return bed_->find<AppDialog>(u"aiNamingOptionDialog"_s); }
    template <class W>
    W* part(const QString& name) const {
        // The dialog is looked up anew on each call, and a dialog that is not open gives null
        // here. The tests therefore check dialog() before they click a part.
        AppDialog* open = dialog();
        return open ? open->findChild<W*>(name) : nullptr;
    }
    QString text(const QString& name) const {
        const QLabel* label = part<QLabel>(name);
        // The marker lets texts() assert that a label is absent with the same comparison it uses
        // for its text.
        return label ? label->text() : u"<none>"_s;
    }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(420, 760)});
        QVERIFY(bed_->open());
        page_ = bed_->push(new QWidget());
    }
    void cleanup() { bed_.reset(); }

    void texts_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("limitShown");
        QTest::newRow("some pictures") << 3 << 2 << u"本次选择 3 个文件，其中 2 个是图片。"_s << false;
        QTest::newRow("pictures only") << 2 << 2 << u"本次选择 2 个图片。"_s << false;
        QTest::newRow("nine") << 9 << 9 << u"本次选择 9 个图片。"_s << false;
        // Nine is the last count without the limit line and twelve lies beyond it, so these two
        // rows pin both sides of the boundary.
        QTest::newRow("twelve") << 12 << 12 << u"本次选择 12 个图片。"_s << true;
    }
    void texts() {
        QFETCH(int, files);
        QFETCH(int, pictures);
        QFETCH(QString, count);
        QFETCH(bool, limitShown);
        // The task is kept and not awaited yet, because it finishes only once the dialog is
        // answered by the click further down.
        auto task = showAiNamingOptionDialog(page_, files, pictures);
        QVERIFY(dialog());
        QCOMPARE(text(u"dialogTitle"_s), u"上传附件"_s);
        QCOMPARE(text(u"aiNamingCount"_s), count);
        QCOMPARE(text(u"aiNamingTitle"_s), u"AI 自动命名图片文件"_s);
        QCOMPARE(text(u"aiNamingSubtitle"_s), u"按图片内容自动起一个看得懂的名字"_s);
        QCOMPARE(text(u"aiNamingHint"_s), u"不勾选则直接用原文件名上传；非图片文件始终用原文件名。"_s);
        QCOMPARE(text(u"aiNamingLimit"_s),
                 limitShown ? u"一次最多为 9 张图片取名，其余图片保持原文件名。"_s : u"<none>"_s);
        QVERIFY(!part<QCheckBox>(u"ai_naming_tick"_s)->isChecked());
        QTest::mouseClick(part<QPushButton>(u"dialogCancel"_s), Qt::LeftButton);
        QCOMPARE(awaitTask(std::move(task)), std::optional<bool>());
    }

    void answers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::newRow("start unticked") << u"start"_s << std::optional<bool>(false);
        QTest::newRow("tick then start") << u"tick"_s << std::optional<bool>(true);
        QTest::newRow("title ticks too") << u"title"_s << std::optional<bool>(true);
        QTest::newRow("escape") << u"escape"_s << std::optional<bool>();
    }
    void answers() {
        QFETCH(QString, how);
        QFETCH(std::optional<bool>, answer);
        auto task = showAiNamingOptionDialog(page_, 3, 2);
        QVERIFY(dialog());
        // The tick and title rows only change the check box here and then go on to the start
        // button in the else branch. Title expects true because a click on the label must tick the
        // box as well.
        if (how == u"tick") QTest::mouseClick(part<QCheckBox>(u"ai_naming_tick"_s), Qt::LeftButton);
        if (how == u"title") QTest::mouseClick(part<QLabel>(u"aiNamingTitle"_s), Qt::LeftButton);
        if (how == u"escape")
            QTest::keyClick(dialog(), Qt::Key_Escape);
        else
            QTest::mouseClick(part<QPushButton>(u"ai_naming_start"_s), Qt::LeftButton);
        QCOMPARE(awaitTask(std::move(task)), answer);
    }
};

MOSS_GUI_TEST(TestAiNamingOptionDialog, ui)
#include "test_ai_naming_option_dialog.moc"
