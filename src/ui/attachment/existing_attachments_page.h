#pragma once

#include "core/attachment/attachment_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QWidget>
#include <optional>

class ExistingAttachmentDelegate;
class ExistingAttachmentsModel;
class ExistingAttachmentsProxy;
class LoadStateStack;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QToolButton;
class QAction;
class Ticker;

// "现有附件": the user's whole attachment library, searched by name, newest first. In every mode
// files can be uploaded into it in a batch (pictures optionally named from their content), and each
// attachment can be shared, opened, renamed and deleted; a tap on one shows the records that use
// it. With `recordId` an attachment is referenced to that saved record ("引用到当前记录"); with a
// `draftActionLabel` it is handed back for a record still being entered; with `multiSelect` the
// library is managed: several attachments are selected and shared at once. Pushed as a full
// screen; its result is an ExistingAttachmentSelection, or nothing when it is left by the back
// action.
class ExistingAttachmentsPage : public QWidget {
    Q_OBJECT
public:
    // The pause after the last change of the search text before it is searched.
    static constexpr int kSearchDelayMs = 350;

    ExistingAttachmentsPage(const QString& phone, std::optional<qint64> recordId = std::nullopt,
                            const QString& draftActionLabel = QString(), bool multiSelect = false,
                            QWidget* parent = nullptr);

    ExistingAttachmentsModel* model() const { return model_; }
    ExistingAttachmentsProxy* proxy() const { return proxy_; }
    QListView* view() const { return view_; }
    // Whether the list is loading, and the error text shown instead of it ("" when none).
    bool isLoading() const { return loading_; }
    const QString& errorText() const { return error_; }

private:
    QWidget* buildSearchField();
    QWidget* buildBody();
    QWidget* buildSelectionBar();
    void refresh();
    void searchSoon();
    void searchNow();
    QString searchText() const;
    QList<ExistingAttachmentItem> selectedInListOrder() const;
    void onCardClicked(const QModelIndex& index);
    void openMenu(const QModelIndex& index, const QRect& button);
    // A red, centred toast of 2 s.
    void showErrorToast(const QString& text);

    QCoro::Task<> load(QString keyword);
    QCoro::Task<> share(QList<ExistingAttachmentItem> items);
    QCoro::Task<> open(ExistingAttachmentItem item);
    QCoro::Task<> rename(ExistingAttachmentItem item);
    QCoro::Task<> remove(ExistingAttachmentItem item);
    QCoro::Task<> reference(ExistingAttachmentItem item);
    QCoro::Task<> uploadBatch();
    QCoro::Task<> openBoundRecords(ExistingAttachmentItem item);

    QString phone_;
    std::optional<qint64> recordId_;
    QString draftActionLabel_;
    bool multiSelect_;

    bool loading_ = true;
    QString error_;
    // Every load takes the next number; only the reply of the latest one sets the list, so the
    // reply to an older keyword never replaces a newer list.
    quint64 generation_ = 0;
    bool sharing_ = false;
    bool uploading_ = false;

    ExistingAttachmentsModel* model_;
    ExistingAttachmentsProxy* proxy_;
    ExistingAttachmentDelegate* delegate_ = nullptr;
    Ticker* searchTimer_;
    QLineEdit* search_ = nullptr;
    QAction* clearAction_ = nullptr;
    QToolButton* uploadButton_ = nullptr;
    QPushButton* selectAllButton_ = nullptr;
    LoadStateStack* body_ = nullptr;
    QListView* view_ = nullptr;
    QWidget* selectionBar_ = nullptr;
    QLabel* selectionText_ = nullptr;
    QPushButton* shareSelected_ = nullptr;
};
