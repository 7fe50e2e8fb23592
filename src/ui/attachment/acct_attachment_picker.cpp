/*
 * Runs the coroutines that choose, upload and preview an accounting attachment. A pick opens a
 * sheet of sources, then either settles a local file's name and uploads it into the library, or
 * lets the user choose one of the library's entries. Both ways end in an AcctAttachmentPick, or in
 * nullopt when no attachment came of it. The widgets passed in are held as QPointer, since they
 * can be destroyed while a co_await is pending, and the page is checked again before a further
 * dialog opens on it.
 */
#include "ui/attachment/acct_attachment_picker.h"

#include "base/app_error.h"
#include "base/logger.h"
#include "core/attachment/attachment_library.h"
#include "core/foundation/files/file_opener.h"
#include "core/foundation/files/remote_files.h"
#include "core/foundation/files/temp_files.h"
#include "core/foundation/net/upload_content_guard.h"
#include "core/foundation/startup/ui_config.h"
#include "platform/file_picker.h"
#include "ui/attachment/attachment_name_checks.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/image_preview_dialog.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The QPointer turns null once its widget is destroyed, so a message that comes late is dropped
// instead of reaching a deleted widget.
void toast(const QPointer<QWidget>& messenger, const QString& text) {
    if (messenger) showAppToast(messenger, text);
}

QString iconNameOf(AcctAttachmentSource source) {
    switch (source) {
        case AcctAttachmentSource::image:
            return u"image"_s;
        case AcctAttachmentSource::file:
            return u"description"_s;
        case AcctAttachmentSource::existing:
            break;
    }
    // Reached by `existing`, which leaves the switch by its break, so the library gets the folder.
    return u"folder_open"_s;
}

// The icon of a source in a rounded square, sharp at the screen's pixel ratio.
QIcon sourceIcon(AcctAttachmentSource source, qreal pixelRatio) {
    constexpr int kSide = 56;
    // The pixmap holds physical pixels while the painter works in logical ones: at a ratio of 2 it
    // is 112 by 112 pixels, and the drawing below still runs from 0 to 56.
    QPixmap pixmap(QSize(kSide, kSide) * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    // A new pixmap starts with undefined content; without the fill the corners outside the rounded
    // square could show it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::kSelectedFill);
    painter.drawRoundedRect(QRectF(0, 0, kSide, kSide), 14, 14);
    // The margin of 14 on each side leaves 56 - 28 = 28 for the glyph, which centres it in the
    // square.
    material_icons::paint(painter, QRectF(14, 14, kSide - 28, kSide - 28), iconNameOf(source),
                          AppColors::kPrimary);
    // Painting ends before the icon takes the pixmap, so the icon gets the finished picture and no
    // painter is still active on it.
    painter.end();
    return QIcon(pixmap);
}

// The button of one source: its icon in a rounded square above its label.
class AttachmentSourceButton : public QToolButton {
public:
    explicit AttachmentSourceButton(AcctAttachmentSource source) {
        setObjectName(u"acct_attachment_source_"_s + acctAttachmentSourceKey(source));
        setText(acctAttachmentSourceLabel(source));
        setIcon(sourceIcon(source, devicePixelRatioF()));
        setIconSize(QSize(56, 56));
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setCursor(Qt::PointingHandCursor);
        setProperty("attachmentSource", true);
    }
};

// A click on a button finishes the dialog with that button's source. Leaving it by Esc or a click
// outside produces no source, which the caller sees as nullopt.
class AcctAttachmentPickerAttachmentSourceSheet : public ValueDialog<AcctAttachmentSource> {
public:
    explicit AcctAttachmentPickerAttachmentSourceSheet(QWidget* parent)
        : ValueDialog<AcctAttachmentSource>(parent, Placement::bottomSheet,
                                            {.dismissOnOutsideClick = true, .escapeDismisses = true}) {
        setObjectName(u"acctAttachmentSourceSheet"_s);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(24, 20, 24, 24);
        layout->setSpacing(24);
        // This stretch and the one after the loop share the spare width and keep the buttons in
        // the middle.
        layout->addStretch(1);
        for (const AcctAttachmentSource source : acctAttachmentSources()) {
            auto* button = new AttachmentSourceButton(source);
            connect(button, &QToolButton::clicked, this, [this, source] { finishWith(source); });
            layout->addWidget(button);
        }
        layout->addStretch(1);
    }
};

// One attachment that the existing-attachment sheet offers.
struct LibraryRow {
    // Becomes the attachmentId of the pick when this row is chosen.
    qint64 id = 0;
    QString name;
};

// Shows either a note, when there are no rows, or a list in which a single click on a row finishes
// the dialog with it.
class ExistingAttachmentSheet : public ValueDialog<LibraryRow> {
public:
    ExistingAttachmentSheet(QWidget* parent, const QList<LibraryRow>& rows)
        : ValueDialog<LibraryRow>(parent, Placement::bottomSheet,
                                  {.dismissOnOutsideClick = true, .escapeDismisses = true}) {
        setObjectName(u"acctExistingAttachmentSheet"_s);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 12, 8, 12);
        layout->setSpacing(4);
        auto* heading = new QLabel(u"选择要引用的现有附件"_s);
        heading->setObjectName(u"acctExistingAttachmentHeading"_s);
        layout->addWidget(heading);
        if (rows.isEmpty()) {
            // The note names the other sources, leaving out `existing` since that is the one that
            // came up empty. Two remaining sources would read 「A」或「B」, a single one just 「A」.
            QStringList others;
            for (const AcctAttachmentSource source : acctAttachmentSources()) {
                if (source != AcctAttachmentSource::existing)
                    others << u"「"_s + acctAttachmentSourceLabel(source) + u"」"_s;
            }
            auto* empty = new QLabel(u"暂无现有附件，可改用"_s + others.join(u"或"_s) + u"上传"_s);
            empty->setObjectName(u"acctExistingAttachmentEmpty"_s);
            empty->setTextFormat(Qt::PlainText);
            empty->setWordWrap(true);
            layout->addWidget(empty);
            // No list is built in this case, so the sheet can only be dismissed and the pick ends
            // without a value.
            return;
        }
        auto* list = new QListWidget();
        list->setObjectName(u"acct_existing_attachment_list"_s);
        list->setFrameShape(QFrame::NoFrame);
        list->setUniformItemSizes(true);
        list->setIconSize(QSize(20, 20));
        const QIcon icon = material_icons::icon(u"attach_file"_s, AppColors::kMutedText);
        for (const LibraryRow& row : rows) {
            auto* item = new QListWidgetItem(icon, row.name, list);
            item->setData(Qt::UserRole, row.id);
        }
        // The view's own row height counts; 40 steps in when it reports none.
        const int rowHeight = list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : 40;
        // Asks for room for at most eight rows, the rest is scrolled to. With rows of 24, three
        // need 3 * 24 + 4 = 76 and twenty need 8 * 24 + 4 = 196.
        list->setMinimumHeight(std::min<int>(int(rows.size()), 8) * rowHeight + 4);
        // The item's position serves as index into `rows`, which holds as long as the list keeps
        // the order of insertion; sorting it would return the wrong attachment. `rows` is captured
        // by value because the constructor's reference may be gone when the click comes.
        connect(list, &QListWidget::itemClicked, this,
                [this, rows, list](QListWidgetItem* item) { finishWith(rows[list->row(item)]); });
        layout->addWidget(list, 1);
    }
};

const QStringList kAcctAttachmentPickerGalleryExtensions = {u"jpg"_s, u"jpeg"_s, u"png"_s,  u"gif"_s,
                                                            u"bmp"_s, u"webp"_s, u"heic"_s, u"heif"_s};

QCoro::Task<std::optional<AcctAttachmentPick>> uploadLocalAttachment(QWidget* context, bool fromGallery,
                                                                     QWidget* messenger) {
    const QPointer<QWidget> screen(context);
    const QPointer<QWidget> toasts(messenger ? messenger : context);
    std::optional<QString> path;
    if (fromGallery) {
        try {
            path =
                co_await FilePicker::instance().pickFile({u"图片"_s, kAcctAttachmentPickerGalleryExtensions});
        } catch (const std::exception& e) {
            // `path` stays unset after an exception, so the check below ends the pick.
            Logger::logError(u"附件选自相册失败"_s, {.error = errorText(e)});
        }
    } else {
        path = co_await pickFilePath();
    }
    // Covers a cancelled picker, an empty path and a page that went away while the picker was
    // open.
    if (!path || path->isEmpty() || !PageGuard(screen).shown()) co_return std::nullopt;

    // The name check works on lists, so the file goes in as one name and one path, and the first
    // name that comes back is the one to upload under.
    const std::optional<QStringList> names =
        co_await resolveAttachmentNamesBeforeSave(screen, toasts, {baseNameOfPath(*path)}, {*path});
    if (!names || names->isEmpty()) co_return std::nullopt;
    const std::optional<AcctAttachmentPick> pick =
        co_await uploadAcctAttachmentFile(toasts, names->first(), *path);
    // Has to wait for the upload, which reads the file from this path, and runs only when that
    // gave a pick.
    if (pick) co_await deletePickedFile(*path);
    co_return pick;
}

QCoro::Task<std::optional<AcctAttachmentPick>> pickExistingAttachment(QWidget* context, QWidget* messenger) {
    const QPointer<QWidget> screen(context);
    const QPointer<QWidget> toasts(messenger ? messenger : context);
    const std::optional<QList<AcctLibraryEntry>> entries =
        co_await fetchAcctLibraryEntries(u"读取现有附件失败"_s);
    // Comes before the failure check, so a page that is gone gets neither a toast nor a sheet.
    if (!PageGuard(screen).shown()) co_return std::nullopt;
    // nullopt means that reading failed; an empty list is a valid answer and goes on to the sheet.
    if (!entries) {
        toast(toasts, u"读取现有附件失败，请检查网络后重试"_s);
        co_return std::nullopt;
    }
    // A refusal is not reported here: the sheet shows its empty note.
    QList<LibraryRow> rows;
    // Entries without a name would be blank rows nobody could tell apart. If none is left, the
    // sheet shows its note.
    for (const AcctLibraryEntry& entry : *entries)
        if (!entry.name.isEmpty()) rows << LibraryRow{entry.id, entry.name};
    const std::optional<LibraryRow> chosen =
        co_await openValueDialog<LibraryRow>(new ExistingAttachmentSheet(screen, rows));
    if (!chosen) co_return std::nullopt;
    co_return AcctAttachmentPick{.attachmentId = chosen->id, .name = chosen->name, .fromLibrary = true};
}

}  // namespace

QCoro::Task<std::optional<AcctAttachmentSource>> showAttachmentSourceSheet(QWidget* context) {
    co_return co_await openValueDialog<AcctAttachmentSource>(
        new AcctAttachmentPickerAttachmentSourceSheet(context));
}

QCoro::Task<std::optional<AcctAttachmentPick>> pickAcctAttachment(QWidget* context, QWidget* messenger) {
    const QPointer<QWidget> screen(context);
    // No fallback to `context` here: a messenger that is null, or was destroyed while the sheet
    // was open, reaches the helpers as null, and they put the context in its place.
    const QPointer<QWidget> toasts(messenger);
    const std::optional<AcctAttachmentSource> source = co_await showAttachmentSourceSheet(context);
    if (!source || !PageGuard(screen).shown()) co_return std::nullopt;
    if (*source == AcctAttachmentSource::existing) co_return co_await pickExistingAttachment(screen, toasts);
    co_return co_await uploadLocalAttachment(screen, *source == AcctAttachmentSource::image, toasts);
}

// `name` and `path` are taken by value so that the coroutine owns them across its wait. There is
// no context to fall back on, so with a null messenger a failure shows only in the empty result.
QCoro::Task<std::optional<AcctAttachmentPick>> uploadAcctAttachmentFile(QWidget* messenger, QString name,
                                                                        QString path) {
    const QPointer<QWidget> toasts(messenger);
    const AcctAttachmentUpload upload = co_await uploadAcctAttachmentToLibrary(name, path);
    if (!upload.pick) toast(toasts, upload.failureText);
    co_return upload.pick;
}

QCoro::Task<> previewAcctLibraryAttachment(qint64 attachmentId, QWidget* context, QWidget* messenger) {
    const QPointer<QWidget> screen(context);
    const QPointer<QWidget> toasts(messenger ? messenger : context);
    const std::optional<QList<AcctLibraryEntry>> entries =
        co_await fetchAcctLibraryEntries(u"读取附件库失败"_s);
    if (!entries) {
        toast(toasts, u"读取附件失败，请检查网络后重试"_s);
        co_return;
    }
    QString filePath;
    QString name;
    QString mime;
    for (const AcctLibraryEntry& entry : *entries) {
        if (entry.id != attachmentId) continue;
        filePath = entry.filePath;
        name = entry.name;
        mime = entry.mime;
        break;
    }
    // One test covers two cases, as `filePath` is still empty both when no entry has the id and
    // when the entry found has no file address.
    if (filePath.isEmpty()) {
        toast(toasts, u"该附件缺少文件地址，无法预览"_s);
        co_return;
    }

    const QString localName =
        safeTempFileName(name.isEmpty() ? u"attachment"_s : name, QString::number(attachmentId));
    // The fetch, the preview and the system application share one handler, so a std::exception
    // from any of them is logged and ends in the same toast.
    try {
        const QString target = co_await fetchToPrivateCopy(filePath, localName);
        // The page may have closed during the download; then no viewer is opened.
        if (!PageGuard(screen).shown()) co_return;
        if (isInAppPreviewableImage(localName, mime)) {
            // The button in the preview runs later, so its handler keeps its own copy of the path.
            co_await showInAppImagePreview(screen, target,
                                           {.title = localName, .onOpenWithSystemApp = [target] {
                                                return openFileWithSystemApp(target, true);
                                            }});
            co_return;
        }
        if (!co_await openFileWithSystemApp(target, true))
            toast(toasts, u"无法打开该附件，"_s + acctMissingViewerHint(u"该类型"_s));
    } catch (const std::exception& e) {
        Logger::logError(u"附件预览失败"_s, {.error = errorText(e)});
        toast(toasts, u"附件打开失败，请检查网络后重试"_s);
    }
}
