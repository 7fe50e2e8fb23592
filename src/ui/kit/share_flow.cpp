/*
 * Leads the user from choosing a format to the share itself, as a chain of coroutines.
 * shareAsTextOrImage awaits the sheet and then either shares the text directly or goes on to
 * renderShareImageThenShare, which keeps a progress dialog open while the caller's maker produces
 * a file. The page may be closed or deleted at any suspension, so the flow asks its PageGuard
 * again after each wait before it touches the page. An empty result means that no share was
 * attempted.
 */
#include "ui/kit/share_flow.h"

#include "base/app_error.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/spinner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QColor kShareFlowAccent(0x00, 0x79, 0x6B);

// Resolves with the format of the clicked row. The rows are plain frames rather than buttons:
// row() installs the sheet as their event filter and records the format each stands for, and
// eventFilter looks it up when the mouse is released.
class ShareFormatSheet : public ValueDialog<ShareFormat> {
public:
    ShareFormatSheet(QWidget* parent, const QString& title)
        : ValueDialog<ShareFormat>(parent, Placement::bottomSheet,
                                   {.dismissOnOutsideClick = true, .escapeDismisses = true}) {
        setObjectName(u"shareFormatSheet"_s);
        const ShareOutUiConfig& config = shareOutUiConfig();
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 12, 0, 12);
        layout->setSpacing(0);
        auto* heading = new QLabel(title);
        heading->setObjectName(u"shareFormatTitle"_s);
        heading->setAlignment(Qt::AlignCenter);
        layout->addWidget(heading);
        layout->addWidget(row(u"shareFormatText"_s, u"notes"_s, config.textOptionTitle,
                              config.textOptionSubtitle, ShareFormat::text));
        layout->addWidget(row(u"shareFormatImage"_s, u"image"_s, config.imageOptionTitle,
                              config.imageOptionSubtitle, ShareFormat::image));
    }

private:
    QWidget* row(const QString& key, const QString& icon, const QString& title, const QString& subtitle,
                 ShareFormat format) {
        auto* row = new QFrame();
        row->setObjectName(key);
        row->setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the frame when the pointer enters or leaves, which a plain QFrame needs
        // for hover styling.
        row->setAttribute(Qt::WA_Hover);
        row->setProperty("shareFormatRow", true);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(20, 10, 20, 10);
        line->setSpacing(14);
        auto* glyph = new QLabel();
        glyph->setPixmap(material_icons::icon(icon, kShareFlowAccent).pixmap(26, 26));
        line->addWidget(glyph, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* name = new QLabel(title);
        name->setObjectName(u"shareFormatName"_s);
        auto* second = new QLabel(subtitle);
        second->setObjectName(u"shareFormatSubtitle"_s);
        texts->addWidget(name);
        texts->addWidget(second);
        line->addLayout(texts, 1);
        // The labels do not handle mouse events, so a release over the icon or the text travels up
        // to the frame and passes through this filter too.
        row->installEventFilter(this);
        formats_.insert(row, format);
        return row;
    }

protected:
    // A click anywhere on a row chooses it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && formats_.contains(watched)) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            auto* row = static_cast<QWidget*>(watched);
            // The position is in the row's own coordinates. A press that is dragged off and
            // released at x = -5, for instance, falls outside rect() and chooses nothing.
            if (mouse->button() == Qt::LeftButton && row->rect().contains(mouse->position().toPoint())) {
                finishWith(formats_.value(watched));
                // Stops the release here, since the choice is already made; anything else goes on
                // to the base class.
                return true;
            }
        }
        return ValueDialog<ShareFormat>::eventFilter(watched, event);
    }

private:
    // Keyed by the row frames that row() creates, which is why eventFilter may cast a watched
    // object found here to QWidget.
    QHash<QObject*, ShareFormat> formats_;
};

// The modal box shown while a share picture is made; only the flow closes it.
class ShareFlowShareProgressDialog : public AppDialog {
public:
    explicit ShareFlowShareProgressDialog(QWidget* parent)
        : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = false, .escapeDismisses = false}) {
        setObjectName(u"shareProgressDialog"_s);
        setPreferredWidth(220);
        setCornerRadius(16);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 22);
        layout->setSpacing(14);
        auto* spinner = new Spinner(this, Spinner::Tone::accent, 32);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        auto* label = new QLabel(u"正在生成分享图片…"_s);
        label->setObjectName(u"shareProgressText"_s);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
};

// Drops whatever openDialog yields, so that spawn receives a task without a result.
QCoro::Task<> openProgress(AppDialog* dialog) {
    co_await openDialog(dialog);
}

}  // namespace

QCoro::Task<std::optional<ShareFormat>> showShareFormatSheet(QWidget* parent, QString title) {
    co_return co_await openValueDialog<ShareFormat>(new ShareFormatSheet(parent, title));
}

ShareOutContext shareOutContextOf(QWidget* page) {
    // Both lambdas hold a QPointer of their own, as the context can be used after the page was
    // deleted; the toast is then skipped. Visibility is worked out anew at each call rather than
    // remembered from here.
    QPointer<QWidget> guarded(page);
    return ShareOutContext{[guarded] { return PageGuard(guarded.data()).shown(); },
                           [guarded](const QString& text) {
                               if (guarded) showAppToast(guarded, text);
                           }};
}

// The parameters are taken by value because the coroutine outlives the caller's full expression;
// references could dangle after the first suspension.
QCoro::Task<std::optional<ShareOutResult>> renderShareImageThenShare(QWidget* page, QString text,
                                                                     ShareImageMaker makeImage) {
    const PageGuard guard(page);
    QPointer<QWidget> alive(page);
    if (!guard.shown()) co_return std::nullopt;
    // A QPointer, because the dialog is created with the page as parent and can be destroyed with
    // it while the picture is being made.
    QPointer<ShareFlowShareProgressDialog> dialog = new ShareFlowShareProgressDialog(page);
    // Not awaited: the flow closes it once the picture is made (or the page goes).
    spawn(openProgress(dialog), u"分享进度"_s);
    std::optional<QString> file;
    try {
        // makeImage stays in this coroutine's frame until the task ends. If it is a lambda
        // coroutine, its captures live in that object and must last as long as the task runs.
        file = co_await makeImage();
    } catch (const std::exception& e) {
        // The exception leaves `file` empty, so a maker that throws and one that returns nothing
        // take the same text fallback below.
        Logger::logWarn(u"分享图生成异常: "_s + errorText(e));
    }
    // Comes before the page check, so that the progress dialog is closed on the early return as
    // well.
    if (dialog && !dialog->isClosed()) dialog->reject();
    if (!alive || !guard.shown()) co_return std::nullopt;
    const ShareOutContext context = shareOutContextOf(page);
    if (!file) {
        AppToastHost* host = AppToastHost::of(page);
        host->clear();
        AppToastBar bar;
        bar.text = u"图片生成失败，已改为文字分享"_s;
        bar.duration = std::chrono::milliseconds(1000);
        host->show(appToastBar(bar));
        // The text share starts at once, without waiting for the notice to disappear.
        co_return co_await shareOutText(context, text);
    }
    co_return co_await shareOutImage(context, *file, text);
}

QCoro::Task<std::optional<ShareOutResult>> shareAsTextOrImage(QWidget* page, QString title, QString text,
                                                              ShareImageMaker makeImage) {
    // Taken before the sheet opens and asked after it closes, so a choice made on a page that has
    // since gone leads to no share. The caller gets the same empty result for that as for a
    // dismissed sheet.
    const PageGuard guard(page);
    const std::optional<ShareFormat> format = co_await showShareFormatSheet(page, title);
    if (!format || !guard.shown()) co_return std::nullopt;
    if (*format == ShareFormat::text) co_return co_await shareOutText(shareOutContextOf(page), text);
    co_return co_await renderShareImageThenShare(page, text, std::move(makeImage));
}
