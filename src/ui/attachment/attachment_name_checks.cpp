/*
 * Keeps attachment names apart from those already in the library, both before an upload and when a
 * stored attachment is renamed. Both paths first read the library's names and turn them into a
 * taken set; the rename always asks the user, the batch only on a clash. The two dialogs share one
 * class, which differs only in its texts and accepts a name when errorOf finds nothing. An
 * unreadable library, a cancelled dialog or a failed rename ends in an empty optional. The screen
 * can go during an await, so it is held through QPointer and tested again before it is used.
 */
#include "ui/attachment/attachment_name_checks.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "core/attachment/attachment_library.h"
#include "core/foundation/net/upload_content_guard.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString kLibraryUnreadable = QStringLiteral("暂时无法核对附件名称是否重复，请稍后重试");
const QString kNameTaken = QStringLiteral("附件库里已经有同名附件，请换一个名称");

// The texts in which the two name dialogs differ. A member that the designated initializer leaves
// out stays empty, and the dialog then drops or hides that part: the conflict dialog has no notes,
// the rename dialog no message and no help line.
struct NameDialogText {
    QString title;
    // Under the title; none when empty.
    QString message;
    // Orange notes on what else the name changes.
    QStringList notes;
    QString initialName;
    // Shown in the empty field.
    QString hint;
    // Under the field while it holds no error.
    QString help;
    QString confirm;
    QString inputObjectName;
    QString confirmObjectName;
};

// The one field of both name dialogs: its error is the typed-name check, then a clash with
// `taken`, recomputed on every change; the confirm button is enabled only while there is none.
class AttachmentNameDialog : public ValueDialog<QString> {
public:
    // The set in `taken` is a snapshot that the dialog owns from here on. The constructor ends
    // with a direct call of evaluate, because the field got its first text before textChanged was
    // connected, and the status line and the button need a first state.
    AttachmentNameDialog(QWidget* parent, const NameDialogText& text, AttachmentTakenSet taken)
        : ValueDialog<QString>(parent, Placement::centered,
                               {.dismissOnOutsideClick = true, .escapeDismisses = true}),
          taken_(std::move(taken)),
          help_(text.help) {
        setObjectName(QStringLiteral("attachmentNameDialog"));
        setPreferredWidth(380);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(22, 20, 22, 18);
        layout->setSpacing(10);

        auto* title = new QLabel(text.title);
        title->setObjectName(QStringLiteral("dialogTitle"));
        layout->addWidget(title);
        if (!text.message.isEmpty()) {
            auto* message = new QLabel(text.message);
            message->setObjectName(QStringLiteral("dialogMessage"));
            message->setTextFormat(Qt::PlainText);
            message->setWordWrap(true);
            layout->addWidget(message);
        }
        for (const QString& note : text.notes) {
            auto* label = new QLabel(note);
            label->setObjectName(QStringLiteral("attachmentNameNote"));
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            layout->addWidget(label);
        }

        layout->addSpacing(4);
        auto* label = new QLabel(QStringLiteral("附件名称"));
        label->setObjectName(QStringLiteral("attachmentNameLabel"));
        layout->addWidget(label);
        field_ = new QLineEdit(text.initialName);
        field_->setObjectName(text.inputObjectName);
        field_->setPlaceholderText(text.hint);
        label->setBuddy(field_);
        layout->addWidget(field_);
        status_ = new QLabel();
        status_->setObjectName(QStringLiteral("attachmentNameStatus"));
        status_->setTextFormat(Qt::PlainText);
        status_->setWordWrap(true);
        layout->addWidget(status_);

        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        buttons->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("dialogCancel"));
        // Keeps Enter with the confirm button: in a QDialog a push button is auto-default unless
        // told otherwise, and would take over the default role while it has the focus.
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel);
        confirm_ = primaryButton(text.confirm);
        confirm_->setObjectName(text.confirmObjectName);
        confirm_->setDefault(true);
        connect(confirm_, &QPushButton::clicked, this, [this] {
            // Checked again at the click, so that the result does not rest on the button's state
            // alone. The check sees the text as typed, the result is trimmed: " 发票 " comes back as
            // "发票".
            if (!errorOf(field_->text())) finishWith(field_->text().trimmed());
        });
        buttons->addWidget(confirm_);
        layout->addSpacing(4);
        layout->addLayout(buttons);

        connect(field_, &QLineEdit::textChanged, this, [this] { evaluate(); });
        evaluate();
    }

private:
    // The first error wins: a text that fails the typed-name check is not compared with taken_, so
    // kNameTaken is reported only for a name that is otherwise acceptable. nullopt means that the
    // name can be used.
    std::optional<QString> errorOf(const QString& text) const {
        if (std::optional<QString> typed = attachmentDisplayNameError(text)) return typed;
        if (isAttachmentNameTaken(text, taken_)) return kNameTaken;
        return std::nullopt;
    }

    // Brings the status line, the field and the button into line with the current text. An error
    // takes the place of the help, which returns once the error is gone; that is why help_ is
    // kept. With neither, as in the rename dialog with a good name, the line is hidden.
    void evaluate() {
        const std::optional<QString> error = errorOf(field_->text());
        status_->setText(error.value_or(help_));
        status_->setVisible(error || !help_.isEmpty());
        status_->setProperty("error", error.has_value());
        field_->setProperty("invalid", error.has_value());
        // Style sheet rules that select on a dynamic property are not applied again when the
        // property changes; unpolish and polish make the style evaluate "error" and "invalid"
        // anew.
        for (QWidget* widget : {static_cast<QWidget*>(status_), static_cast<QWidget*>(field_)}) {
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
        }
        confirm_->setEnabled(!error);
    }

    AttachmentTakenSet taken_;
    QString help_;
    QLineEdit* field_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

}  // namespace

// The suggestion is already in the field, so one click accepts it. The strings and the set are
// taken by value, because a coroutine keeps its own copies in its frame, while references could
// dangle across the await.
QCoro::Task<std::optional<QString>> showAttachmentNameConflictDialog(QWidget* context, QString suggestedName,
                                                                     AttachmentTakenSet taken) {
    const NameDialogText text{
        .title = QStringLiteral("附件名称重复"),
        .message = QStringLiteral(
            "附件库里已经有同名附件，为了不把两张附件混在一起，请给这张附件换一个名称后再保存。"),
        .initialName = suggestedName,
        .help = QStringLiteral("例如：9 月房租发票；文件类型后缀按原文件自动保留"),
        .confirm = QStringLiteral("用这个名称保存"),
        .inputObjectName = QStringLiteral("attachment_name_conflict_input"),
        .confirmObjectName = QStringLiteral("attachment_name_conflict_save"),
    };
    co_return co_await openValueDialog<QString>(new AttachmentNameDialog(context, text, std::move(taken)));
}

// The notes follow the counts: with recordRefCount 3 and voucherRefCount 0 only the note about 3
// records appears, with both at 0 there is none. The caller must leave the attachment's own name
// out of `taken`, or the dialog would open with a clash error on the unchanged name.
QCoro::Task<std::optional<QString>> showAttachmentRenameDialog(QWidget* context, QString currentName,
                                                               qint64 recordRefCount,
                                                               AttachmentTakenSet taken,
                                                               qint64 voucherRefCount) {
    NameDialogText text{
        .title = QStringLiteral("重命名附件"),
        .initialName = currentName,
        .hint = QStringLiteral("如：9 月房租发票.jpg"),
        .confirm = QStringLiteral("保存"),
        .inputObjectName = QStringLiteral("attachment_rename_input"),
        .confirmObjectName = QStringLiteral("attachment_rename_save"),
    };
    if (recordRefCount > 0) {
        text.notes << QStringLiteral("该附件已被 ") + QString::number(recordRefCount) +
                          QStringLiteral(
                              " 条记账记录引用：改名后这些记录里显示的名称也会同步改变，"
                              "附件文件内容与绑定关系不受影响。");
    }
    if (voucherRefCount > 0) {
        text.notes << QStringLiteral("该附件还被 ") + QString::number(voucherRefCount) +
                          QStringLiteral(
                              " 张记账凭证作为原始凭证引用：改名后这些凭证里显示的名称同样会同步改变。");
    }
    co_return co_await openValueDialog<QString>(new AttachmentNameDialog(context, text, std::move(taken)));
}

// Works in two passes: the first prepares each name, the second settles clashes one at a time in
// input order. With an empty library, no paths and the names "票.jpg", "" and "票.jpg", the blank
// one becomes "附件", and the third clashes with the first, which has joined the taken set by then.
// One name comes out for each that goes in, so callers can match them by position.
QCoro::Task<std::optional<QStringList>> resolveAttachmentNamesBeforeSave(QWidget* context,
                                                                         QWidget* toastSurface,
                                                                         QStringList names,
                                                                         QStringList paths) {
    const QPointer<QWidget> screen(context);
    const QPointer<QWidget> toasts(toastSurface ? toastSurface : context);
    QStringList wanted;
    for (qsizetype i = 0; i < names.size(); ++i) {
        QString name = names[i].trimmed();
        if (name.isEmpty()) name = QStringLiteral("附件");
        // `paths` may be shorter than `names` or hold empty entries; those names are not compared
        // with a file. The correction has to come before the clash check, because it can change
        // the name that is checked.
        if (i < paths.size() && !paths[i].isEmpty()) name = resolveUploadDisplayNameSync(paths[i], name);
        wanted << attachmentStoredName(name);
    }

    // An unreadable library stops the save, while an empty one is a list without names and lets it
    // go on.
    const std::optional<QStringList> library = co_await fetchAttachmentLibraryNames();
    if (!library) {
        if (toasts) showAppToast(toasts, kLibraryUnreadable);
        Logger::logWarn(QStringLiteral("附件名查重未完成（读不到附件库名称），已中止本次附件保存"),
                        {.logger = log_names::kAttachment});
        co_return std::nullopt;
    }

    // Accepted names join the taken set, so that two new names of one batch never clash either.
    AttachmentTakenSet taken = attachmentTakenSet(*library);
    QStringList accepted;
    for (QString name : wanted) {
        if (isAttachmentNameTaken(name, taken)) {
            const QString suggestion = suggestAvailableAttachmentName(name, taken);
            // Tested anew for each clash, since the screen can go while the dialog for an earlier
            // name is open. Without a screen nobody can be asked, so the suggestion is taken and
            // the batch goes on.
            if (!PageGuard(screen).shown()) {
                Logger::logInfo(QStringLiteral("附件名与已有附件重名，已自动改名：") + name +
                                    QStringLiteral(" → ") + suggestion,
                                {.logger = log_names::kAttachment});
                name = suggestion;
            } else {
                // The dialog gets a copy of the set, because the loop still needs it for the names
                // that follow.
                const std::optional<QString> chosen =
                    co_await showAttachmentNameConflictDialog(screen, suggestion, taken);
                // One cancelled clash gives up the whole batch, including the names accepted
                // before it.
                if (!chosen) {
                    if (toasts)
                        showAppToast(toasts, QStringLiteral("已取消：附件名与已有附件重名，请改名后再保存"));
                    co_return std::nullopt;
                }
                name = *chosen;
            }
        }
        // Done for names without a clash too, and with the name finally settled on, not the one
        // first wanted.
        const QString key = attachmentNameKey(name);
        if (!key.isEmpty()) taken.insert(key);
        accepted << name;
    }
    co_return accepted;
}

// Reads the library, asks for the name and sends the request, and looks at the screen again after
// the read and after the request. A rename that the service has carried out is returned even when
// the screen is gone; only its toast is dropped.
QCoro::Task<std::optional<QString>> promptAndRenameAttachment(QWidget* context, QString currentName,
                                                              qint64 attachmentId, qint64 recordRefCount,
                                                              qint64 voucherRefCount) {
    const QPointer<QWidget> screen(context);
    // This attachment's own name is left out, so that it never counts as taken.
    const std::optional<QStringList> library = co_await fetchAttachmentLibraryNames(attachmentId);
    if (!library) {
        if (PageGuard(screen).shown()) showAppToast(screen, kLibraryUnreadable);
        co_return std::nullopt;
    }
    if (!PageGuard(screen).shown()) co_return std::nullopt;

    const std::optional<QString> chosen = co_await showAttachmentRenameDialog(
        screen, currentName, recordRefCount, attachmentTakenSet(*library), voucherRefCount);
    // An unchanged name ends here like a cancelled dialog, without a request or a toast.
    if (!chosen || chosen->isEmpty() || *chosen == currentName) co_return std::nullopt;

    const ServiceResult result = co_await requestAttachmentRename(attachmentId, *chosen);
    const bool shown = PageGuard(screen).shown();
    if (result.isOk()) {
        if (shown) showAppToast(screen, QStringLiteral("已重命名为「") + *chosen + QStringLiteral("」"));
        co_return chosen;
    }
    // A refusal is the service's own answer: its reason is shown, or a general retry text when it
    // gives none, and nothing is logged. What is left after this branch is a failure, which is
    // logged with its error.
    if (result.isRefused()) {
        const QString reason = result.message.isEmpty() ? QStringLiteral("请稍后重试") : result.message;
        if (shown) showAppToast(screen, QStringLiteral("重命名失败：") + reason);
        co_return std::nullopt;
    }
    Logger::logError(QStringLiteral("重命名附件失败"), {.error = result.error});
    if (shown) showAppToast(screen, QStringLiteral("重命名失败，请检查网络"));
    co_return std::nullopt;
}
