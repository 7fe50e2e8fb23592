/*
 * Pins the choices that depend on the kind of system and on the width: speech languages,
 * attachment sources, import texts and the category grid. Calls without a UiOsKind answer for this
 * build, the desktop, and the tests pass UiOsKind::mobile to reach the other set. The grid tests
 * go from a width or form factor to a config, and through toGridDelegate to the rule that yields
 * column count and tile size.
 */
#include "core/foundation/startup/ui_config.h"
#include "support/test_registry.h"

#include <QTest>

class TestUiConfig : public QObject {
    Q_OBJECT
private slots:
    void thisBuildIsDesktop() {
        QCOMPARE(currentUiOsKind(), UiOsKind::desktop);
        // Even a phone-sized width, or none at all, leaves the form factor at desktop.
        for (double width : {0.0, 320.0, 600.0, 1200.0, 4000.0})
            QCOMPARE(uiFormFactorFor(width), UiFormFactor::desktop);
    }

    void ttsLanguages() {
        const auto desktop = ttsLanguageOptions();
        QCOMPARE(desktop.size(), 2);
        QCOMPARE(desktop[0].code, QStringLiteral("zh-CN"));
        QCOMPARE(desktop[0].label, QStringLiteral("普通话"));
        QCOMPARE(desktop[1].code, QStringLiteral("en-US"));
        QCOMPARE(desktop[1].label, QStringLiteral("英语（美）"));
        QStringList mobile;
        // Code and label are joined so that one comparison covers the pairs and their order.
        for (const auto& o : ttsLanguageOptions(UiOsKind::mobile)) mobile << o.code + u'=' + o.label;
        QCOMPARE(mobile,
                 (QStringList{"zh-CN=普通话", "zh-HK=粤语", "ja-JP=日语", "en-US=英语（美）", "ko-KR=韩语"}));
    }

    void attachmentSources() {
        using S = AcctAttachmentSource;
        // The lists are compared in order, so moving a source counts as a change.
        QCOMPARE(acctAttachmentSources(), (QList<S>{S::file, S::existing}));
        QCOMPARE(acctVoucherAttachmentSources(), (QList<S>{S::file}));
        QCOMPARE(acctAttachmentSources(UiOsKind::mobile), (QList<S>{S::image, S::file, S::existing}));
        QCOMPARE(acctVoucherAttachmentSources(UiOsKind::mobile), (QList<S>{S::image, S::file}));
        QStringList keys, labels;
        for (S s : {S::image, S::file, S::existing}) {
            keys << acctAttachmentSourceKey(s);
            labels << acctAttachmentSourceLabel(s);
        }
        QCOMPARE(keys, (QStringList{"image", "file", "existing"}));
        QCOMPARE(labels, (QStringList{"图片", "文件", "现有附件"}));
    }

    void importEntryTexts() {
        QCOMPARE(acctVoucherImportEntryLabel(QStringLiteral("发票")), QStringLiteral("从文件导入发票"));
        QCOMPARE(acctVoucherImportEntryLabel(QStringLiteral("完税凭证"), UiOsKind::mobile),
                 QStringLiteral("从相册导入完税凭证"));
        QCOMPARE(acctVoucherImportEntrySubtitle(),
                 QStringLiteral("可一次多选图片文件，识别后逐条确认再保存"));
        // The hint is the tail of a sentence; the caller puts the reason and the comma in front.
        QCOMPARE(QStringLiteral("无法打开该文件，") + acctMissingViewerHint(QStringLiteral("该格式")),
                 QStringLiteral("无法打开该文件，请确认本机已安装可打开该格式的应用"));
    }

    void categoryGridHasNoFixedColumnsOnDesktop() {
        for (double width : {200.0, 390.0, 1000.0}) {
            const CategoryGridUiConfig config = categoryGridUiConfig(width);
            // Without a fixed count, the number of columns follows from the width and
            // maxTileExtent.
            QVERIFY(!config.columns);
            QCOMPARE(config.maxTileExtent, 96.0);
            QCOMPARE(config.mainAxisSpacing, 4.0);
            QCOMPARE(config.crossAxisSpacing, 4.0);
            QCOMPARE(config.childAspectRatio, 1.1);
        }
        QCOMPARE(categoryGridUiConfigFor(UiFormFactor::phone).columns, std::optional<int>(4));
        QVERIFY(!categoryGridUiConfigFor(UiFormFactor::tablet).columns);
    }

    void gridRule_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("tileWidth");
        // Slots of 96 + 4, rounded up; tiles share the width less the gaps.
        QTest::newRow("exact 4 slots") << 400.0 << 4 << 97.0;
        // 401 / (96 + 4) is 4.01, rounded up to 5 columns; the four gaps take 16, and 385 / 5
        // leaves 77.
        QTest::newRow("just over") << 401.0 << 5 << 77.0;
        QTest::newRow("narrow") << 50.0 << 1 << 50.0;
        // Zero width would round to no columns; the count is held at one or more.
        QTest::newRow("zero") << 0.0 << 1 << 0.0;
    }
    void gridRule() {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, tileWidth);
        const GridLayoutRule rule = categoryGridUiConfig(width).toGridDelegate();
        QCOMPARE(rule.columnCount(width), columns);
        const QSizeF tile = rule.tileSize(width);
        QCOMPARE(tile.width(), tileWidth);
        // qFuzzyCompare works relative to its operands and is of no use near zero, so 1 is added
        // to both sides for the zero-width row.
        QVERIFY(qFuzzyCompare(tile.height() + 1, tileWidth / 1.1 + 1));
    }

    void fixedColumnsRule() {
        const GridLayoutRule rule = categoryGridUiConfigFor(UiFormFactor::phone).toGridDelegate();
        QCOMPARE(rule.columnCount(1000), 4);
        // Four columns have three gaps of 4: (412 - 12) / 4 = 100.
        QCOMPARE(rule.tileSize(412).width(), 100.0);
    }
};

MOSS_TEST(TestUiConfig, unit)
#include "test_ui_config.moc"
