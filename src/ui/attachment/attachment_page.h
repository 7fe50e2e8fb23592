#pragma once

#include "core/attachment/attachment_record.h"
#include "core/attachment/record_attachments.h"
#include "ui/kit/dialogs.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QMenu;
class QProgressBar;
class LoadStateStack;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class Spinner;
class Ticker;
class VoiceRecorder;

// The progress of the upload under way, owned by the page and watched by its uploading dialog:
// a value from 0 to 1 and the signal that closes the dialog.
class UploadProgress : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    double value() const { return value_; }
    bool dismissed() const { return dismissed_; }
    // Kept within 0..1.
    void setValue(double value);
    void setDismissed(bool dismissed);

signals:
    void changed();

private:
    double value_ = 0;
    bool dismissed_ = false;
};

// "文件上传中": a spinner (a cloud with a tick once everything is sent), the text with dots that run
// through once every 900 ms ("正在保存..." once everything is sent), a thin progress bar and the
// percentage. Neither a click outside nor Esc closes it; it closes itself when its progress is
// dismissed.
class UploadingDialog : public AppDialog {
    Q_OBJECT
public:
    UploadingDialog(QWidget* parent, UploadProgress* progress);

    QLabel* statusLabel() const { return status_; }
    QLabel* percentLabel() const { return percent_; }
    QProgressBar* progressBar() const { return bar_; }

private:
    void showProgress();

    QPointer<UploadProgress> progress_;
    QStackedWidget* top_;
    QLabel* status_;
    QLabel* percent_;
    QProgressBar* bar_;
    Ticker* dots_;
    int dotCount_ = 0;
};

// "附件管理": the attachments of one saved record. It lists them, uploads a file or a spoken note to
// the record (with the uploading dialog), references an attachment of the library, and renames,
// previews, opens, unreferences or deletes one. Pushed as a full screen; it closes with a bool: true
// when an upload, a reference, an unreference or a delete succeeded here.
class AttachmentPage : public QWidget {
    Q_OBJECT
public:
    AttachmentPage(const QString& phone, qint64 recordId, QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    bool isBusy() const { return busy_; }
    bool changed() const { return changed_; }
    const QList<AttachmentRecord>& rows() const { return rows_; }
    QToolButton* addButton() const { return addButton_; }
    VoiceRecorder* voiceRecorder() const { return recorder_; }
    QLabel* voiceLabel() const { return voiceLabel_; }
    UploadProgress* uploadProgress() const { return progress_; }
    // The menu of the `row`-th card (made on each call, owned by the page): "重命名", and "删除" or,
    // for an attachment that more than one record references, "解除引用".
    QMenu* menuFor(int row);
    // What a tap on the `row`-th card does: the picture preview, or the file opened after its
    // download.
    void tapCard(int row);
    // Leaves the page with the changed flag, as the back action does.
    void goBack();

private:
    void refresh();
    void rebuildCards();
    void showErrorToast(const QString& text);
    void showSuccessToast(const QString& text);
    void showUploading();
    void dismissUploading();
    void setRecording(bool recording);

    QCoro::Task<> load();
    QCoro::Task<> addAttachment();
    QCoro::Task<> uploadLocal(RecordUploadKind kind, QString path);
    QCoro::Task<> unreference(AttachmentRecord row);
    QCoro::Task<> remove(AttachmentRecord row);
    QCoro::Task<> rename(AttachmentRecord row);
    QCoro::Task<> preview(AttachmentRecord row);
    QCoro::Task<> downloadAndOpen(AttachmentRecord row);

    QString phone_;
    qint64 recordId_;
    QList<AttachmentRecord> rows_;
    bool loading_ = true;
    bool busy_ = false;
    bool changed_ = false;
    bool recording_ = false;
    bool uploadingShown_ = false;
    // The error toast on screen; further error toasts are dropped while it shows.
    QPointer<QWidget> errorToast_;
    UploadProgress* progress_;

    QToolButton* addButton_ = nullptr;
    Spinner* busySpinner_ = nullptr;
    LoadStateStack* body_ = nullptr;
    QVBoxLayout* cards_ = nullptr;
    VoiceRecorder* recorder_ = nullptr;
    QLabel* voiceLabel_ = nullptr;
};
