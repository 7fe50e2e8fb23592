/*
 * Shows and changes the attachments of one record: cards with a menu, an add button and a
 * hold-to-talk recorder. The actions are coroutines started through spawn, and a successful change
 * ends by running load again, so that rows_ and the cards come from the service and are not
 * patched locally. refresh turns loading_, busy_ and rows_ into what is visible and has to follow
 * a change of them. changed_ collects whether the opener needs to know of a change. Upload
 * progress reaches its dialog through an UploadProgress object, which also tells the dialog when
 * to close.
 */
#include "ui/attachment/attachment_page.h"

#include "base/app_error.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "base/ticker.h"
#include "core/attachment/attachment_library.h"
#include "core/foundation/files/file_opener.h"
#include "core/foundation/files/remote_files.h"
#include "core/foundation/files/temp_files.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/upload_content_guard.h"
#include "core/ui/failure_text.h"
#include "platform/file_picker.h"
#include "ui/attachment/acct_attachment_picker.h"
#include "ui/attachment/attachment_name_checks.h"
#include "ui/attachment/existing_attachments_page.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/image_preview_dialog.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/popup_placement.h"
#include "ui/kit/spinner.h"
#include "ui/kit/ui_kit.h"
#include "ui/kit/voice_recorder.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kAttachmentPageWhere = u"附件管理页"_s;
// The filter, without dots, for the image choice of the add sheet; the file choice goes through
// pickFilePath instead.
const QStringList kAttachmentPageGalleryExtensions = {u"jpg"_s, u"jpeg"_s, u"png"_s,  u"gif"_s,
                                                      u"bmp"_s, u"webp"_s, u"heic"_s, u"heif"_s};
// A name as a file name in the temporary folder: each of < > : " / \ | ? * becomes "_".
QString downloadFileName(const AttachmentRecord& row) {
    return safeTempFileName(row.name, QString::number(row.id));
}

// One attachment: icon, name (one line, cut with an ellipsis), size and the menu button; a click
// elsewhere on it is a tap.
class AttachmentCard : public QFrame {
public:
    // The card knows neither its row nor the page; both stay in the callbacks. onMenu gets the
    // button's rectangle in global coordinates, so that the menu can be placed beside it.
    AttachmentCard(const AttachmentRecord& row, std::function<void()> onTap,
                   std::function<void(QRect)> onMenu)
        : onTap_(std::move(onTap)) {
        setObjectName(u"attachmentCard"_s);
        setProperty("attachmentId", row.id);
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 10, 6, 10);
        layout->setSpacing(12);
        layout->addWidget(iconLabel(u"attach_file"_s, AppColors::kPrimary, 26));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        name_ = plainLabel(row.name, u"attachmentCardName"_s, false);
        name_->setMinimumWidth(40);
        // Ignored lets the layout give the label any width whatever its text needs, so a long name
        // cannot widen the card; resizeEvent then cuts the text to the width it got.
        name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(name_);
        texts->addWidget(plainLabel(attachmentSizeText(row.fileSize), u"attachmentCardSize"_s, false));
        layout->addLayout(texts, 1);
        auto* menu = new QToolButton();
        menu->setObjectName(u"attachment_menu_%1"_s.arg(row.id));
        menu->setIcon(material_icons::icon(u"more_vert"_s, AppColors::kMutedText));
        menu->setIconSize(QSize(22, 22));
        menu->setAutoRaise(true);
        menu->setToolTip(u"更多"_s);
        // The rectangle is worked out at the click, since scrolling and resizing move the button.
        QObject::connect(menu, &QToolButton::clicked, this, [menu, onMenu = std::move(onMenu)] {
            onMenu(QRect(menu->mapToGlobal(QPoint(0, 0)), menu->size()));
        });
        layout->addWidget(menu);
        fullName_ = row.name;
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A press that is released outside the card is no tap. The menu button handles its own
        // mouse events, so a click on it does not count as one either.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
        QFrame::mouseReleaseEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        // Cuts from fullName_ and not from the label's text, which may already be cut; otherwise a
        // card that grows wider would not get its letters back.
        name_->setText(name_->fontMetrics().elidedText(fullName_, Qt::ElideRight, name_->width()));
    }

private:
    std::function<void()> onTap_;
    QLabel* name_;
    QString fullName_;
};

// What the picture preview shows when the picture cannot be had.
QWidget* pictureFailedWidget(std::function<void()> openWithSystemApp) {
    auto* box = new QWidget();
    box->setObjectName(u"attachmentPreviewFailed"_s);
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    QLabel* text = plainLabel(u"图片加载失败"_s, u"attachmentPreviewFailedText"_s, false);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto* open = new QPushButton(u"用系统默认应用打开"_s);
    open->setObjectName(u"attachment_preview_open_with_system"_s);
    open->setIcon(material_icons::icon(u"open_in_new"_s, Qt::white));
    QObject::connect(open, &QPushButton::clicked, box, std::move(openWithSystemApp));
    layout->addWidget(open, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

QWidget* whiteSpinnerBox() {
    auto* box = new QWidget();
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(new Spinner(box, Spinner::Tone::white, 32), 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

}  // namespace

// Clamps to the range 0 to 1 and emits changed even when the value is the same as before, so
// listeners must bear repeated calls.
void UploadProgress::setValue(double value) {
    value_ = std::clamp(value, 0.0, 1.0);
    emit changed();
}

// Emits changed as setValue does; a listening UploadingDialog closes itself when it finds the flag
// set.
void UploadProgress::setDismissed(bool dismissed) {
    dismissed_ = dismissed;
    emit changed();
}

// Neither Escape nor a click outside closes this dialog, so its end has to come from `progress`,
// which the owner must dismiss once the upload is over. The constructor already calls
// showProgress, so a progress still marked as dismissed would close the dialog at once.
UploadingDialog::UploadingDialog(QWidget* parent, UploadProgress* progress)
    : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = false, .escapeDismisses = false}),
      progress_(progress),
      dots_(TickerFactory::instance().create(this)) {
    setObjectName(u"attachmentUploadingDialog"_s);
    setPreferredWidth(280);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(14);
    // The order of the two addWidget calls matters: showProgress picks the spinner by index 0 and
    // the cloud by index 1.
    top_ = new QStackedWidget();
    top_->setFixedSize(44, 44);
    auto* spinnerBox = new QWidget();
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(new Spinner(spinnerBox, Spinner::Tone::accent, 36), 0, Qt::AlignCenter);
    top_->addWidget(spinnerBox);
    top_->addWidget(iconLabel(u"cloud_done"_s, AppColors::kPrimary, 44));
    layout->addWidget(top_, 0, Qt::AlignHCenter);
    status_ = plainLabel(QString(), u"attachmentUploadingStatus"_s, false);
    status_->setAlignment(Qt::AlignCenter);
    layout->addWidget(status_);
    bar_ = new QProgressBar();
    bar_->setObjectName(u"attachmentUploadingBar"_s);
    // A thousand steps let the bar move more finely than whole percents: 0.375 sets it to 375,
    // while the text rounds to 38%.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(4);
    layout->addWidget(bar_);
    percent_ = plainLabel(QString(), u"attachmentUploadingPercent"_s, false);
    percent_->setAlignment(Qt::AlignCenter);
    layout->addWidget(percent_);
    // The dots run through 0 to 3 once every 900 ms.
    connect(dots_, &Ticker::ticked, this, [this] {
        dotCount_ = (dotCount_ + 1) % 4;
        showProgress();
    });
    dots_->start(225ms);
    if (progress_) connect(progress_, &UploadProgress::changed, this, &UploadingDialog::showProgress);
    showProgress();
}

// Runs on each tick and on each change of the progress, so it can be called again after the dialog
// has closed; isClosed keeps done from running twice. A missing progress counts as dismissed.
void UploadingDialog::showProgress() {
    if (!progress_ || progress_->dismissed()) {
        if (!isClosed()) done(QDialog::Accepted);
        return;
    }
    const double value = std::clamp(progress_->value(), 0.0, 1.0);
    // Having sent everything is not the end: from 1.0 on the text says "正在保存..." until the owner
    // dismisses the dialog. The test uses the unrounded value, so 0.996 already reads 100% but
    // still counts as uploading, with the bar at 996.
    const bool sent = value >= 1.0;
    top_->setCurrentIndex(sent ? 1 : 0);
    status_->setText(sent ? u"正在保存..."_s : u"文件上传中"_s + QString(dotCount_, u'.'));
    bar_->setValue(int(std::lround(value * 1000)));
    percent_->setText(QString::number(std::lround(value * 100)) + u'%');
}

// progress_ is a child of the page and is used again for each upload; the dialog only listens to
// it. The widgets are built before refresh and load are called, because both use body_,
// busySpinner_ and addButton_.
AttachmentPage::AttachmentPage(const QString& phone, qint64 recordId, QWidget* parent)
    : QWidget(parent), phone_(phone), recordId_(recordId), progress_(new UploadProgress(this)) {
    setObjectName(u"attachmentPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new AppBar(u"附件管理"_s);
    bar->setBackHandler([this] { goBack(); });
    auto* trailing = new QWidget();
    auto* trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    busySpinner_ = new Spinner(trailing, Spinner::Tone::accent, 20);
    busySpinner_->setObjectName(u"attachmentBusySpinner"_s);
    trailingLayout->addWidget(busySpinner_);
    addButton_ = new QToolButton();
    addButton_->setObjectName(u"attachment_add"_s);
    addButton_->setIcon(material_icons::icon(u"upload_file"_s, AppColors::kPrimary));
    addButton_->setIconSize(QSize(24, 24));
    addButton_->setToolTip(u"添加附件"_s);
    addButton_->setAutoRaise(true);
    addButton_->setCursor(Qt::PointingHandCursor);
    connect(addButton_, &QToolButton::clicked, this, [this] {
        if (!busy_) spawn(addAttachment(), kAttachmentPageWhere);
    });
    trailingLayout->addWidget(addButton_);
    bar->addTrailing(trailing);
    layout->addWidget(bar);

    auto* scroll = new QScrollArea();
    scroll->setObjectName(u"attachmentList"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget();
    list->setObjectName(u"attachmentListContent"_s);
    cards_ = new QVBoxLayout(list);
    cards_->setContentsMargins(16, 12, 16, 12);
    cards_->setSpacing(10);
    // This stretch must stay the last item: it pushes the cards to the top, and rebuildCards
    // counts on it being there.
    cards_->addStretch(1);
    scroll->setWidget(list);
    body_ = new LoadStateStack(scroll, {.emptyIcon = u"attach_file"_s,
                                        .emptyText = u"暂无附件"_s,
                                        .emptyHint = u"点击右上角 + 添加附件"_s,
                                        .iconSize = 48,
                                        .emptyKey = u"attachmentEmptyTitle"_s,
                                        .emptyHintKey = u"attachmentEmptyHint"_s});
    body_->setObjectName(u"attachmentPageBody"_s);
    layout->addWidget(body_, 1);

    auto* bottom = new QFrame();
    bottom->setObjectName(u"attachmentVoiceBar"_s);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 10, 16, 14);
    bottomLayout->setSpacing(12);
    bottomLayout->addStretch(1);
    // A recording goes through uploadLocal like a picked file, but with the kind voice, which
    // keeps its file from being deleted afterwards.
    recorder_ = new VoiceRecorder(
        [this](const QString& path) {
            spawn(uploadLocal(RecordUploadKind::voice, path), kAttachmentPageWhere);
        },
        [this](bool recording) { setRecording(recording); });
    bottomLayout->addWidget(recorder_);
    voiceLabel_ = plainLabel(u"按住 说话"_s, u"attachmentVoiceLabel"_s, false);
    bottomLayout->addWidget(voiceLabel_);
    bottomLayout->addStretch(1);
    layout->addWidget(bottom);

    refresh();
    spawn(load(), kAttachmentPageWhere);
}

// Only shows state and changes none, so it can be called at any time after the constructor has
// built the widgets. The spinner and the add button take turns: one is hidden while the other is
// visible.
void AttachmentPage::refresh() {
    body_->showFor(loading_, QString(), !rows_.isEmpty());
    busySpinner_->setVisible(busy_);
    addButton_->setVisible(!busy_);
}

// Replaces all cards with new ones from rows_. The loop stops at one item, the trailing stretch.
// Deleting a layout item does not delete its widget, so the card is released separately, through
// deleteLater, which waits for the event loop and does not destroy a card that is still handling
// an event.
void AttachmentPage::rebuildCards() {
    while (cards_->count() > 1) {
        QLayoutItem* item = cards_->takeAt(0);
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    for (int i = 0; i < rows_.size(); ++i) {
        // The callbacks hold the row number. It keeps matching rows_ because load replaces the
        // rows and rebuilds the cards with no await between the two.
        auto* card = new AttachmentCard(
            rows_[i], [this, i] { tapCard(i); },
            [this, i](QRect button) {
                if (QMenu* menu = menuFor(i)) popupMenuBeside(menu, button, this);
            });
        // With i cards already in place, index i lies just before the stretch.
        cards_->insertWidget(i, card);
    }
}

// Called by the recorder with its new state. The style has to be applied again by hand, because a
// changed property alone does not make Qt evaluate the style sheet rules anew.
void AttachmentPage::setRecording(bool recording) {
    recording_ = recording;
    voiceLabel_->setText(recording ? u"正在录音..."_s : u"按住 说话"_s);
    voiceLabel_->setProperty("recording", recording);
    voiceLabel_->style()->unpolish(voiceLabel_);
    voiceLabel_->style()->polish(voiceLabel_);
}

// Drops the text when the page is not shown, and also while an earlier error toast is still
// visible, so that several failures in a row do not pile up; the first one stays.
void AttachmentPage::showErrorToast(const QString& text) {
    if (!Navigator::isShown(this)) return;
    if (errorToast_ && errorToast_->isVisible()) return;
    errorToast_ =
        showAppToast(this, text, {.backgroundColor = AppColors::kError, .centered = true, .duration = 2s});
}

void AttachmentPage::showSuccessToast(const QString& text) {
    if (Navigator::isShown(this))
        showAppToast(this, text, {.backgroundColor = AppColors::kSuccess, .centered = true, .duration = 1s});
}

// uploadingShown_ pairs this with dismissUploading and keeps a second dialog from opening. The
// dismissed flag left by the previous upload must be cleared before the dialog is built, because
// the dialog reads it in its constructor.
void AttachmentPage::showUploading() {
    if (uploadingShown_ || !Navigator::isShown(this)) return;
    uploadingShown_ = true;
    progress_->setDismissed(false);
    progress_->setValue(0);
    openDialog(new UploadingDialog(this, progress_));
}

// Does nothing when no dialog was opened, so uploadLocal can call it in either case. The dialog
// closes through the changed signal of setDismissed, and the flag stays set until the next
// showUploading.
void AttachmentPage::dismissUploading() {
    if (!uploadingShown_) return;
    uploadingShown_ = false;
    progress_->setValue(0);
    progress_->setDismissed(true);
}

// The opener gets changed_ as the result: true once an upload, a new reference, a release or a
// deletion has succeeded, and it is not set back.
void AttachmentPage::goBack() {
    if (Navigator* navigator = Navigator::of(this)) navigator->popPage(this, changed_);
}

// Builds a new menu for each opening, which deletes itself on closing; null for a row out of
// range. The actions hold a copy of the record, so they still act on the attachment the menu was
// opened for if a load replaces rows_ meanwhile.
QMenu* AttachmentPage::menuFor(int row) {
    if (row < 0 || row >= rows_.size()) return nullptr;
    const AttachmentRecord item = rows_[row];
    auto* menu = new QMenu(this);
    menu->setObjectName(u"attachmentMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto add = [&](const QString& text, const QString& name, auto then) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, then);
    };
    add(u"重命名"_s, u"attachment_rename"_s, [this, item] { spawn(rename(item), kAttachmentPageWhere); });
    // A count of 0 or 1 means that no other record uses the attachment, so it can be deleted. From
    // 2 on only this record's reference is given up and the attachment stays for the others.
    if (item.refCount <= 1)
        add(u"删除"_s, u"attachment_delete"_s, [this, item] { spawn(remove(item), kAttachmentPageWhere); });
    else
        add(u"解除引用"_s, u"attachment_unreference"_s,
            [this, item] { spawn(unreference(item), kAttachmentPageWhere); });
    return menu;
}

// preview takes the record by value and keeps it in its coroutine frame, so a later load cannot
// pull it away.
void AttachmentPage::tapCard(int row) {
    if (row < 0 || row >= rows_.size()) return;
    spawn(preview(rows_[row]), kAttachmentPageWhere);
}

// Replaces the rows and the cards only when rows came back; otherwise the old ones stay. A refusal
// is shown to the user, while an unreadable list or another failure goes only to the log. loading_
// is cleared before the reply is looked at, so each of these outcomes ends the loading state.
QCoro::Task<> AttachmentPage::load() {
    const PageGuard page = guardPage(this);
    loading_ = true;
    refresh();
    const AttachmentListLoad<AttachmentRecord> load = co_await page(loadRecordAttachments(recordId_));
    const ServiceResult& reply = load.result;
    loading_ = false;
    if (reply.isOk()) {
        if (load.rows) {
            rows_ = *load.rows;
            rebuildCards();
        } else {
            Logger::logError(u"附件列表无法读取"_s);
        }
    } else if (reply.isRefused()) {
        showErrorToast(failureText(reply, kRetryLaterFailures));
    } else {
        Logger::logError(u"附件列表读取失败"_s, {.error = reply.error});
    }
    refresh();
}

// An existing attachment is chosen on a page of its own, and a selection from there only leads to
// a reload; no request is sent from here. The image and file choices both end in a path for
// uploadLocal.
QCoro::Task<> AttachmentPage::addAttachment() {
    const PageGuard page = guardPage(this);
    const std::optional<AcctAttachmentSource> source = co_await page(showAttachmentSourceSheet(this));
    if (!source) co_return;
    if (*source == AcctAttachmentSource::existing) {
        Navigator* navigator = Navigator::of(this);
        if (!navigator) co_return;
        const QVariant result =
            co_await page(navigator->push(new ExistingAttachmentsPage(phone_, recordId_, QString(), false)));
        // A page left without a selection gives a value that does not convert, and then neither
        // changed_ nor the list is touched.
        if (!result.canConvert<ExistingAttachmentSelection>()) co_return;
        changed_ = true;
        showSuccessToast(u"附件已引用"_s);
        co_await load();
        co_return;
    }
    std::optional<QString> path;
    if (*source == AcctAttachmentSource::image) {
        try {
            path =
                co_await page(FilePicker::instance().pickFile({u"图片"_s, kAttachmentPageGalleryExtensions}));
        } catch (const AppError& e) {
            // A failing picker ends like a cancelled one, with a log entry but no toast.
            Logger::logWarn(u"附件可选操作失败（已忽略）："_s + e.message());
            co_return;
        }
    } else {
        path = co_await page(pickFilePath());
    }
    if (!path || path->isEmpty()) co_return;
    co_await uploadLocal(RecordUploadKind::file, *path);
}

// Settles the name, uploads and reloads, in that order. busy_ and the progress dialog start only
// once the name is settled, so they do not stand in the way of the conflict dialog. One name goes
// in, so one comes back, hence names->first().
QCoro::Task<> AttachmentPage::uploadLocal(RecordUploadKind kind, QString path) {
    // Whatever happens, also when the page goes meanwhile, a picked file's copy goes at the end;
    // deletePickedFile leaves every file that is not the application's own copy alone. A voice
    // note stays where the recorder put it.
    const auto cleanup = qScopeGuard([kind, path] {
        if (kind == RecordUploadKind::file) spawn(deletePickedFile(path), kAttachmentPageWhere);
    });
    const PageGuard page = guardPage(this);
    const std::optional<QStringList> names =
        co_await page(resolveAttachmentNamesBeforeSave(this, this, {baseNameOfPath(path)}, {path}));
    if (!names || names->isEmpty()) co_return;

    // The upload is awaited without `page`, so self has to be tested by hand afterwards, before a
    // member is touched.
    const QPointer<AttachmentPage> self(this);
    busy_ = true;
    refresh();
    showUploading();
    // The progress callback may run when the page is gone, and progress_, its child, with it; the
    // QPointer is null then. A total of 0 is skipped, as it cannot be divided by. 300 of 400 bytes
    // give 0.75, shown as 75%.
    const QPointer<UploadProgress> progress(progress_);
    const RecordUploadOutcome outcome = co_await uploadRecordAttachment(
        kind, path, names->first(), recordId_, [progress](qint64 sent, qint64 total) {
            if (progress && total > 0) progress->setValue(double(sent) / double(total));
        });
    if (self && Navigator::isShown(self)) {
        if (outcome.ok) {
            changed_ = true;
            showSuccessToast(outcome.text);
            // The dialog stays until the list is in.
            co_await load();
        } else {
            showErrorToast(outcome.text);
        }
    }
    // Tested again, because load awaits too. The steps below run whether the upload succeeded or
    // not and whether the page is shown or not; without them busy_ would keep the add button
    // hidden.
    if (!self) co_return;
    dismissUploading();
    busy_ = false;
    refresh();
}

// Gives up only this record's reference, so the request carries recordId_ beside the attachment's
// id. The question names the other users as refCount - 1: with refCount 3 it says 2. menuFor
// offers this from refCount 2 on, so the number is at least 1.
QCoro::Task<> AttachmentPage::unreference(AttachmentRecord row) {
    const PageGuard page = guardPage(this);
    const bool confirmed = co_await page(showConfirmDialog(
        this, {.title = u"解除引用"_s,
               .message = u"确定从当前记录解除对\""_s + row.name + u"\"的引用吗？\n附件仍会被其他 "_s +
                          QString::number(row.refCount - 1) + u" 条记录引用。"_s,
               .confirmText = u"解除引用"_s,
               .destructive = true,
               .confirmKey = u"attachment_unreference_confirm"_s}));
    if (!confirmed) co_return;
    // Set only after the confirmation, so a cancelled question leaves the page as it was, and
    // cleared after the reload, so the add button returns together with the new list.
    busy_ = true;
    refresh();
    const ServiceResult reply = co_await page(requestAttachmentUnreference(row.id, recordId_));
    if (reply.isOk()) {
        changed_ = true;
        showSuccessToast(u"已解除引用"_s);
        co_await load();
    } else {
        showErrorToast(failureText(reply, kRetryLaterFailures));
    }
    busy_ = false;
    refresh();
}

// Deletes the attachment itself, so the request needs no record id. Whether the user gets this or
// unreference is decided in menuFor, by the count in the list as last loaded.
QCoro::Task<> AttachmentPage::remove(AttachmentRecord row) {
    const PageGuard page = guardPage(this);
    const bool confirmed =
        co_await page(showConfirmDialog(this, {.title = u"删除附件"_s,
                                               .message = u"确定要删除\""_s + row.name + u"\"吗？"_s,
                                               .confirmText = u"删除"_s,
                                               .destructive = true,
                                               .confirmKey = u"attachment_delete_confirm"_s}));
    if (!confirmed) co_return;
    busy_ = true;
    refresh();
    const ServiceResult reply = co_await page(requestAttachmentDelete(row.id));
    if (reply.isOk()) {
        changed_ = true;
        showSuccessToast(u"已删除"_s);
        co_await load();
    } else {
        // The rows are not touched after a refusal or a failure, so the card stays in the list.
        showErrorToast(failureText(reply, kRetryLaterFailures));
    }
    busy_ = false;
    refresh();
}

// promptAndRenameAttachment asks, sends the request and tells the outcome; a name comes back only
// after a successful rename, and only then is the list read again.
QCoro::Task<> AttachmentPage::rename(AttachmentRecord row) {
    const PageGuard page = guardPage(this);
    const std::optional<QString> renamed =
        co_await page(promptAndRenameAttachment(this, row.name, row.id, row.refCount, row.voucherRefCount));
    if (renamed) co_await load();
}

// Shows images in the application and passes other files to downloadAndOpen; a record without a
// file path does nothing. The dialog opens first, with a spinner, and is filled later. A failed
// download and a file that cannot be decoded both leave `picture` empty and so end in the same
// failure view.
QCoro::Task<> AttachmentPage::preview(AttachmentRecord row) {
    if (row.filePath.isEmpty()) co_return;
    if (!isInAppPreviewableImage(row.name)) {
        co_await downloadAndOpen(row);
        co_return;
    }
    const PageGuard page = guardPage(this);
    const QSize screenSize = screen() ? screen()->size() : window()->size();
    // Held by QPointer because the user can close the dialog, and it can be deleted, while the
    // picture is still loading.
    QPointer<ImagePreviewDialog> dialog = new ImagePreviewDialog(this, row.name, screenSize);
    dialog->setObjectName(u"attachmentPicturePreview"_s);
    dialog->setContent(whiteSpinnerBox());
    openDialog(dialog);
    std::optional<ZoomablePicture> picture;
    try {
        // Only from the service itself, and only a reply with status 200 is the picture.
        const QString path = co_await page(fetchToPrivateCopy(row.filePath, downloadFileName(row)));
        // Decoding can take long, so it runs on a pool thread and leaves the interface responsive.
        // QImage may be used there, while QPixmap belongs to the GUI thread. The lambda has its
        // own copy of the path and uses no member of the page.
        picture = co_await QtConcurrent::run([path]() -> std::optional<ZoomablePicture> {
            const QImage image(path);
            if (image.isNull()) return std::nullopt;
            return ZoomablePicture::from(image);
        });
    } catch (const AppError& e) {
        Logger::logWarn(u"附件图片加载失败"_s, {.error = e.message()});
    }
    // The picture or the failure comes too late for a dialog that was closed meanwhile, so it is
    // dropped.
    if (!dialog || dialog->isClosed()) co_return;
    if (picture) {
        dialog->setContent(new PanZoomImageView(std::move(*picture)));
        co_return;
    }
    const QPointer<AttachmentPage> self(this);
    // The button can be pressed long after this coroutine has ended, so the lambda holds guarded
    // pointers and its own copy of the record. It closes the preview before the file goes to the
    // system's application.
    dialog->setContent(pictureFailedWidget([self, dialog, row] {
        if (dialog) dialog->done(QDialog::Rejected);
        if (self) spawn(self->downloadAndOpen(row), kAttachmentPageWhere);
    }));
}

// Fetches a private copy first and hands that copy to the system. A thrown AppError means that the
// download failed, a false result that the file could not be opened; each has its own toast,
// because only the first has to do with the network.
QCoro::Task<> AttachmentPage::downloadAndOpen(AttachmentRecord row) {
    const PageGuard page = guardPage(this);
    QString target;
    try {
        Logger::logInfo(u"📂 附件缓存目录: "_s + privateTempDir());
        target = co_await page(fetchToPrivateCopy(row.filePath, downloadFileName(row)));
    } catch (const AppError& e) {
        Logger::logError(u"❌ 附件下载失败: "_s + e.message());
        showErrorToast(u"文件下载失败，请检查网络"_s);
        co_return;
    }
    if (!co_await page(openFileWithSystemApp(target))) showErrorToast(u"无法打开该文件"_s);
}
