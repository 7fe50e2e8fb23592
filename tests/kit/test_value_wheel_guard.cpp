/*
 * Puts one value field at a time on a scrollable page, turns the wheel over it, and checks whether
 * the field's value or the page's scroll position moved. Each data row's name is also the key that
 * picks the widget to build. For each row a fresh test bed is opened first, then the test builds
 * its page, which sets the widget pointers the checks read, and cleanup drops both.
 */
#include "support/page_test_bed.h"
#include "support/test_registry.h"
#include "support/wheel_turn.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A field of the kind named, with a value the wheel can step either way.
QWidget* wheelGuardField(const QString& kind) {
    // Matches both "drop-down" and "editable drop-down"; the prefix alone decides whether the
    // combo is editable. Index 1 of the three items leaves a neighbour on each side, so a step in
    // either direction changes the text.
    if (kind.contains(u"drop-down")) {
        auto* combo = new QComboBox();
        combo->addItems({u"501 营业收入"_s, u"502 营业成本"_s, u"503 营业税金"_s});
        combo->setCurrentIndex(1);
        combo->setEditable(kind.startsWith(u"editable"));
        return combo;
    }
    if (kind == u"spin box") {
        auto* spin = new QSpinBox();
        spin->setRange(0, 100);
        spin->setValue(50);
        return spin;
    }
    if (kind == u"amount spin box") {
        auto* spin = new QDoubleSpinBox();
        spin->setRange(0, 1000);
        spin->setValue(12.5);
        return spin;
    }
    // Any kind not matched above ends here, so a new kind needs its own branch or it silently
    // tests a date edit.
    auto* date = new QDateEdit(QDate(2026, 3, 15));
    date->setDisplayFormat(u"yyyy-MM-dd"_s);
    return date;
}

// The cast holds because every field other than the combo derives from QAbstractSpinBox, QDateEdit
// included; a widget of another family needs its own branch.
QString wheelGuardValue(const QWidget* field) {
    if (const auto* combo = qobject_cast<const QComboBox*>(field)) return combo->currentText();
    return static_cast<const QAbstractSpinBox*>(field)->text();
}

}  // namespace

// The wheel over a choice the user has not taken up scrolls the page and leaves the choice; once
// the field is clicked or tabbed into, the wheel steps it.
class TestValueWheelGuard : public QObject {
    Q_OBJECT

    std::optional<PageTestBed> bed_;
    QScrollArea* area_ = nullptr;
    QLineEdit* before_ = nullptr;
    QWidget* field_ = nullptr;

    // A page taller than the window: a text field, the field under test, and room below them.
    void openPage(const QString& kind) {
        auto* page = new QWidget();
        auto* layout = new QVBoxLayout(page);
        area_ = new QScrollArea();
        area_->setWidgetResizable(true);
        auto* content = new QWidget();
        auto* rows = new QVBoxLayout(content);
        // Comes before the field so that Tab from here moves the focus on to it.
        before_ = new QLineEdit();
        rows->addWidget(before_);
        field_ = wheelGuardField(kind);
        rows->addWidget(field_);
        rows->addSpacing(2000);
        area_->setWidget(content);
        layout->addWidget(area_);
        bed_->push(page);
        // The scroll range exists only once the layout has been worked out, so it is polled for.
        QTRY_VERIFY(area_->verticalScrollBar()->maximum() > 0);
    }
    QPoint middle() const { return field_->rect().center(); }

private slots:
    void init() {
        bed_.emplace(PageTestBedOptions{.windowSize = QSize(400, 500)});
        QVERIFY(bed_->open());
    }
    void cleanup() {
        area_ = nullptr;
        before_ = nullptr;
        field_ = nullptr;
        bed_.reset();
    }

    // QTest doesn't run slots ending in "_data" as tests, so this serves only as the shared table
    // for both tests.
    void kinds_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind :
             {"drop-down", "editable drop-down", "spin box", "amount spin box", "date edit"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void unfocusedFieldLetsThePageScroll_data() { kinds_data(); }
    void unfocusedFieldLetsThePageScroll() {
        QFETCH(QString, kind);
        openPage(kind);
        const QString value = wheelGuardValue(field_);
        QCOMPARE(area_->verticalScrollBar()->value(), 0);
        QVERIFY(turnWheel(field_, middle()));
        QCOMPARE(wheelGuardValue(field_), value);
        QVERIFY(area_->verticalScrollBar()->value() > 0);
        // Nor did the turn take the field up.
        QVERIFY(!field_->hasFocus());
    }

    void focusedFieldSteps_data() { kinds_data(); }
    void focusedFieldSteps() {
        QFETCH(QString, kind);
        openPage(kind);
        const QString value = wheelGuardValue(field_);
        QTest::mouseClick(before_, Qt::LeftButton);
        QTest::keyClick(before_, Qt::Key_Tab);
        QTRY_VERIFY(field_->hasFocus());
        turnWheel(field_, middle());
        QVERIFY2(wheelGuardValue(field_) != value, qPrintable(wheelGuardValue(field_)));
        // Still 0 means the field kept the turn to itself instead of also passing it to the page.
        QCOMPARE(area_->verticalScrollBar()->value(), 0);
    }
};

MOSS_GUI_TEST(TestValueWheelGuard, ui)
#include "test_value_wheel_guard.moc"
