#pragma once

#include "core/acct/vouchers/acct_voucher_attachment_lines.h"
#include "core/foundation/startup/ui_config.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QString>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The card "原始凭证附件" of the voucher editor: the bound documents with their kind, the rule line,
// and the buttons "引用现有附件" and "上传新附件". It shows; the editor does the work on its signals.
class AcctVoucherAttachmentCard : public QFrame {
    Q_OBJECT
public:
    explicit AcctVoucherAttachmentCard(QWidget* parent = nullptr);

    // Shows the voucher's documents as it stands now.
    void showVoucher(const AcctVoucherAttachmentView& voucher);

signals:
    void uploadRequested();
    void pickRequested();
    // The attachment's "attachment_id" as text.
    void unbindRequested(const QString& attachmentId);
    // The bound attachment at that place of the voucher's list.
    void previewRequested(int index);

private:
    QLabel* count_;
    QLabel* rule_;
    QLabel* redNote_;
    QLabel* reversedNote_;
    QVBoxLayout* lines_;
    QLabel* none_;
    QLabel* openNote_;
    QLabel* closedNote_;
    QWidget* buttons_;
};

// "上传原始凭证附件": one entry per source the platform offers for a voucher; the chosen source, or
// nothing when the sheet was closed.
QCoro::Task<std::optional<AcctAttachmentSource>> showAcctVoucherUploadSheet(QWidget* context);

// "选择要引用的现有附件" over the lines of the library (newest first). Each line can be renamed in
// place (`renamed` is set then). The chosen attachment's id as text, or nothing.
QCoro::Task<std::optional<QString>> showAcctVoucherPickSheet(QWidget* context,
                                                             QList<AcctLibraryAttachmentLine> lines,
                                                             std::shared_ptr<bool> renamed);
