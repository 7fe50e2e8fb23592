#pragma once

#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

// The choices that differ between a phone build and a desktop build. This build is a desktop
// build: every table is read with UiOsKind::desktop and the form factor is always desktop.
enum class UiOsKind { mobile, desktop };
enum class UiFormFactor { phone, tablet, desktop };

UiOsKind currentUiOsKind();

// A source of an attachment that a source sheet offers.
enum class AcctAttachmentSource { image, file, existing };
QString acctAttachmentSourceKey(AcctAttachmentSource source);
QString acctAttachmentSourceLabel(AcctAttachmentSource source);

// Records and general attachment choice.
QList<AcctAttachmentSource> acctAttachmentSources(UiOsKind os = currentUiOsKind());
// Attachments of a voucher.
QList<AcctAttachmentSource> acctVoucherAttachmentSources(UiOsKind os = currentUiOsKind());

struct TtsLanguageOption {
    QString code;
    QString label;
};
QList<TtsLanguageOption> ttsLanguageOptions(UiOsKind os = currentUiOsKind());

// The entry that imports voucher pictures, e.g. "从文件导入" + "发票".
QString acctVoucherImportEntryLabel(const QString& suffix, UiOsKind os = currentUiOsKind());
QString acctVoucherImportEntrySubtitle();

// "请确认本机已安装可打开" + kind + "的应用"; callers put their own lead text in front.
QString acctMissingViewerHint(const QString& kind);

// How a grid of tiles fills a given width: a fixed number of columns, or as many columns of at
// most maxTileExtent as the width allows.
struct GridLayoutRule {
    std::optional<int> columns;
    double maxTileExtent = 0;
    double mainAxisSpacing = 0;
    double crossAxisSpacing = 0;
    double childAspectRatio = 1;  // width / height

    int columnCount(double width) const;
    QSizeF tileSize(double width) const;
};

struct CategoryGridUiConfig {
    std::optional<int> columns;
    double maxTileExtent = 0;
    double mainAxisSpacing = 0;
    double crossAxisSpacing = 0;
    double childAspectRatio = 1;

    GridLayoutRule toGridDelegate() const;
};

UiFormFactor uiFormFactorFor(double width);
CategoryGridUiConfig categoryGridUiConfigFor(UiFormFactor formFactor);
// Callers pass the shortest side of the window.
CategoryGridUiConfig categoryGridUiConfig(double width);
