/*
 * Supplies the choices that depend on the kind of device: attachment sources, speech languages,
 * import labels and the category grid. The lists and labels take the kind as an argument, so both
 * variants can be asked for, while currentUiOsKind gives the default. For the grid, a width leads
 * to a form factor, that to a CategoryGridUiConfig, and toGridDelegate turns this into the rule
 * that computes columns and tile sizes.
 */
#include "core/foundation/startup/ui_config.h"

#include <cmath>

UiOsKind currentUiOsKind() {
    return UiOsKind::desktop;
}

QString acctAttachmentSourceKey(AcctAttachmentSource source) {
    switch (source) {
        case AcctAttachmentSource::image:
            return QStringLiteral("image");
        case AcctAttachmentSource::file:
            return QStringLiteral("file");
        case AcctAttachmentSource::existing:
            return QStringLiteral("existing");
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return QString();
}

QString acctAttachmentSourceLabel(AcctAttachmentSource source) {
    switch (source) {
        case AcctAttachmentSource::image:
            return QStringLiteral("图片");
        case AcctAttachmentSource::file:
            return QStringLiteral("文件");
        case AcctAttachmentSource::existing:
            return QStringLiteral("现有附件");
    }
    return QString();
}

QList<AcctAttachmentSource> acctAttachmentSources(UiOsKind os) {
    using S = AcctAttachmentSource;
    if (os == UiOsKind::mobile) return {S::image, S::file, S::existing};
    return {S::file, S::existing};
}

QList<AcctAttachmentSource> acctVoucherAttachmentSources(UiOsKind os) {
    using S = AcctAttachmentSource;
    if (os == UiOsKind::mobile) return {S::image, S::file};
    return {S::file};
}

QList<TtsLanguageOption> ttsLanguageOptions(UiOsKind os) {
    if (os == UiOsKind::mobile)
        return {
            {QStringLiteral("zh-CN"), QStringLiteral("普通话")},
            {QStringLiteral("zh-HK"), QStringLiteral("粤语")},
            {QStringLiteral("ja-JP"), QStringLiteral("日语")},
            {QStringLiteral("en-US"), QStringLiteral("英语（美）")},
            {QStringLiteral("ko-KR"), QStringLiteral("韩语")},
        };
    return {
        {QStringLiteral("zh-CN"), QStringLiteral("普通话")},
        {QStringLiteral("en-US"), QStringLiteral("英语（美）")},
    };
}

QString acctVoucherImportEntryLabel(const QString& suffix, UiOsKind os) {
    return (os == UiOsKind::mobile ? QStringLiteral("从相册导入") : QStringLiteral("从文件导入")) + suffix;
}

QString acctVoucherImportEntrySubtitle() {
    return QStringLiteral("可一次多选图片文件，识别后逐条确认再保存");
}

QString acctMissingViewerHint(const QString& kind) {
    return QStringLiteral("请确认本机已安装可打开") + kind + QStringLiteral("的应用");
}

int GridLayoutRule::columnCount(double width) const {
    // A fixed count wins over the width, and 0 or less becomes 1, so tileSize can divide by the
    // result.
    if (columns) return std::max(1, *columns);
    if (width <= 0 || maxTileExtent <= 0) return 1;
    // Slots of tile plus spacing, rounded up, so tiles come out close to maxTileExtent wide.
    return std::max(1, int(std::ceil(width / (maxTileExtent + crossAxisSpacing))));
}

QSizeF GridLayoutRule::tileSize(double width) const {
    const int count = columnCount(width);
    // The gaps lie only between tiles. With extent 96 and spacing 4, a width of 400 gives 400 /
    // 100 = 4 columns and (400 - 12) / 4 = 97 per tile; 401 gives 5 columns of 77. A width smaller
    // than the gaps gives 0, not a negative size.
    const double tileWidth = std::max(0.0, (width - crossAxisSpacing * (count - 1)) / count);
    // A ratio of 0 or less gives a square tile instead of a division by zero.
    return QSizeF(tileWidth, childAspectRatio > 0 ? tileWidth / childAspectRatio : tileWidth);
}

GridLayoutRule CategoryGridUiConfig::toGridDelegate() const {
    // Filled by position, so the order must follow the fields of GridLayoutRule.
    return GridLayoutRule{columns, maxTileExtent, mainAxisSpacing, crossAxisSpacing, childAspectRatio};
}

UiFormFactor uiFormFactorFor(double) {
    return UiFormFactor::desktop;
}

CategoryGridUiConfig categoryGridUiConfigFor(UiFormFactor formFactor) {
    switch (formFactor) {
        case UiFormFactor::phone:
            // With 4 columns set, the extent of 96 has no effect on the count.
            return {4, 96, 4, 4, 1.1};
        case UiFormFactor::tablet:
        case UiFormFactor::desktop:
            break;
    }
    return {std::nullopt, 96, 4, 4, 1.1};
}

CategoryGridUiConfig categoryGridUiConfig(double width) {
    return categoryGridUiConfigFor(uiFormFactorFor(width));
}
