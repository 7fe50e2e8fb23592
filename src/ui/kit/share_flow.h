#pragma once

// The one share flow of every screen that shares as text or picture: the format sheet, the
// progress dialog while the picture is made, and render-then-share with the text fallback.

#include "core/ai/content/share_out.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

enum class ShareFormat { text, image };

// A bottom sheet headed `title` with the two choices of shareOutUiConfig(): copy as text, copy as
// picture. Nothing when it is closed any other way.
QCoro::Task<std::optional<ShareFormat>> showShareFormatSheet(QWidget* parent, QString title);

// The context of outward sharing for `page`: shown while the page is, toasts on its window.
ShareOutContext shareOutContextOf(QWidget* page);

// Makes the share picture: its PNG file, or nothing when it could not be made.
using ShareImageMaker = std::function<QCoro::Task<std::optional<QString>>()>;

// Shows the modal progress dialog "正在生成分享图片…" (closed neither by a click outside nor by Esc)
// while `makeImage` runs, then shares the picture with `text` as its fallback. When no picture
// came, shows "图片生成失败，已改为文字分享" (1 s) and shares the text. Shares nothing when `page`
// is no longer shown once the picture is made. Never throws.
QCoro::Task<std::optional<ShareOutResult>> renderShareImageThenShare(QWidget* page, QString text,
                                                                     ShareImageMaker makeImage);

// The whole flow: the format sheet headed `title`, then the text share or
// renderShareImageThenShare. Nothing is shared when the sheet is dismissed or the page has gone.
QCoro::Task<std::optional<ShareOutResult>> shareAsTextOrImage(QWidget* page, QString title, QString text,
                                                              ShareImageMaker makeImage);
