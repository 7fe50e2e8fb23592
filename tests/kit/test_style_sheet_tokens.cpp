#include "support/test_registry.h"
#include "ui/kit/style_sheets.h"

#include <malloc.h>
#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QTest>
#include <QWidget>
#include <memory>
#include <utility>

namespace {

// Every byte malloc hands out and has not got back, in every arena and in blocks of their own.
qint64 heldBytes() {
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// The words of a sheet of a few thousand rules' words take a few hundred kilobytes; a sheet's
// rules are kept either way, so what is held beyond them is the words.
constexpr qint64 kWordsAtLeast = 64 * 1024;

// A screen of the books: its class name gives it the books' parts, the largest.
class AcctTokensPage : public QWidget {
    Q_OBJECT
};

// The same parts, set as one sheet on a root of no screen's class.
QString booksPartsText() {
    QString text;
    for (const QString& name : StyleSheets::partsOf(&AcctTokensPage::staticMetaObject))
        text += StyleSheets::part(name) + QLatin1Char('\n');
    return text;
}

}  // namespace

// A style sheet, once read, holds its rules and not the words it was read from: the application's
// sheet for the whole run, and a screen's parts for as long as the screen lives.
class TestStyleSheetTokens : public QObject {
    Q_OBJECT

    // A widget styled by the application's sheet, shown to nobody.
    static void styleOneWidget() {
        QLabel label(QStringLiteral("记账"));
        label.ensurePolished();
    }

private slots:
    void init() {
        qApp->setStyleSheet(QString());
        // What the first styled widget loads once for the whole run (the style, the fonts) is
        // loaded before anything is counted.
        qApp->setStyleSheet(QStringLiteral("QLabel { color: #123456; }"));
        styleOneWidget();
        qApp->setStyleSheet(QString());
    }
    void cleanup() { qApp->setStyleSheet(QString()); }

    void theApplicationsSheetHoldsItsRulesAlone() {
        qint64 before = heldBytes();
        qApp->setStyleSheet(StyleSheets::shared());
        styleOneWidget();
        const qint64 readAsIs = heldBytes() - before;
        qApp->setStyleSheet(QString());

        before = heldBytes();
        StyleSheets::applyShared(*qApp);
        StyleSheets::readShared();
        styleOneWidget();
        const qint64 readOnce = heldBytes() - before;

        QVERIFY2(readAsIs - readOnce >= kWordsAtLeast,
                 qPrintable(QStringLiteral("as is %1, read once %2").arg(readAsIs).arg(readOnce)));
    }

    void aScreensPartsHoldTheirRulesAlone() {
        StyleSheets::applyShared(*qApp);
        StyleSheets::readShared();
        styleOneWidget();

        qint64 before = heldBytes();
        auto asIs = std::make_unique<QWidget>();
        asIs->setStyleSheet(booksPartsText());
        (new QLabel(QStringLiteral("凭证"), asIs.get()))->ensurePolished();
        const qint64 readAsIs = heldBytes() - before;
        asIs.reset();

        before = heldBytes();
        auto page = std::make_unique<AcctTokensPage>();
        StyleSheets::applyTo(page.get());
        auto* label = new QLabel(QStringLiteral("凭证"), page.get());
        label->ensurePolished();
        const qint64 readOnce = heldBytes() - before;

        QVERIFY2(readAsIs - readOnce >= kWordsAtLeast,
                 qPrintable(QStringLiteral("as is %1, read once %2").arg(readAsIs).arg(readOnce)));
        // The screen still holds its parts, and a widget made in it afterwards is styled by them.
        QCOMPARE(StyleSheets::partsHeld(page.get()), StyleSheets::partsOf(&AcctTokensPage::staticMetaObject));
        const std::pair<const char*, const char*> colours[] = {
            {"acctVoucherHead", "#6B766E"}, {"acctGuideBody", "#4E342E"}, {"acctClarifyHeading", "#1F2A22"}};
        for (const auto& [name, colour] : colours) {
            auto* made = new QLabel(QStringLiteral("凭证"), page.get());
            made->setObjectName(QString::fromLatin1(name));
            made->ensurePolished();
            QCOMPARE(made->palette().color(QPalette::WindowText), QColor(QString::fromLatin1(colour)));
        }
    }
};

MOSS_GUI_TEST(TestStyleSheetTokens, ui)
#include "test_style_sheet_tokens.moc"
