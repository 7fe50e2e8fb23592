#pragma once

#include "core/acct/vouchers/acct_voucher_attachment_lines.h"
#include "core/acct/vouchers/acct_voucher_edit.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class AcctDebitCreditHintCard;
class AcctGuideCard;
class AcctVoucherAttachmentCard;
class AppBar;
class LoadStateStack;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// One accounting voucher of a business ledger with compliant books: its date and entry lines with
// live guidance on debit and credit, the totals and the save of a draft. Given a voucher with an id
// it loads it first (its status and number stand meanwhile); without one it starts a new voucher. A posted or
// reversed voucher is shown read-only. Returns nothing.
class AcctVoucherEditPage : public QWidget {
    Q_OBJECT
public:
    AcctVoucherEditPage(QString phone, qint64 ledgerId, std::optional<AcctVoucherOpening> voucher,
                        int pageYear, std::optional<int> pageMonth, QWidget* parent = nullptr);

    const QString& phone() const { return phone_; }
    qint64 ledgerId() const { return ledgerId_; }
    std::optional<qint64> voucherId() const { return voucher_.id; }
    int pageYear() const { return pageYear_; }
    std::optional<int> pageMonth() const { return pageMonth_; }
    bool isLoading() const { return loading_; }
    bool isSaving() const { return saving_; }
    // The chart has been read (or its read failed).
    bool subjectsLoaded() const { return subjectsLoaded_; }
    const QString& status() const { return voucher_.status; }
    const QString& voucherDate() const { return voucher_.voucherDate; }
    // The rows as typed now.
    QList<AcctVoucherRowInput> rows() const;
    int activeRow() const { return activeRow_; }
    const QString& activeColumn() const { return activeColumn_; }
    // POSTED or REVERSED exactly.
    bool isReadOnly() const;
    // The detail of a known voucher could not be read: its message stands in place of the rows and
    // nothing may be saved.
    bool detailFailed() const { return detailFailure_.has_value(); }

    // The save of "保存草稿".
    QCoro::Task<> save();
    // What the life cycle reads of the voucher now.
    AcctVoucherState state() const;
    using Action = AcctVoucherAction;
    // One action of the action area; closes the editor when the service accepts it.
    QCoro::Task<> act(Action action);
    // The date line's picker.
    QCoro::Task<> pickDate();

    // ---- the original documents ----
    const QList<AcctBoundAttachment>& attachments() const { return voucher_.attachments; }
    // Reads the voucher again.
    QCoro::Task<> reload() { return loadDetail(); }
    // "上传新附件": the source sheet, the file picker, then the batch.
    QCoro::Task<> uploadAttachment();
    // Uploads the first ten files one after another, each bound and the voucher read again before
    // the next; runs to its end after the editor closed (uploading only, silently). Started without
    // a guard of the page: it owns itself.
    static QCoro::Task<> uploadAndBindBatch(QPointer<AcctVoucherEditPage> page, QStringList files);
    // Binds or unbinds one attachment (its id as text), then reads the voucher again.
    QCoro::Task<> changeAttachment(QString attachmentId, bool bind);
    // The unbind icon: asks first.
    QCoro::Task<> unbindAttachment(QString attachmentId);
    // "引用现有附件".
    QCoro::Task<> pickExistingAttachment();
    // Opens the bound attachment at `index`.
    QCoro::Task<> previewAttachment(int index);

private:
    struct Row {
        QFrame* card = nullptr;
        QLineEdit* summary = nullptr;
        QToolButton* remove = nullptr;
        QComboBox* subject = nullptr;
        QLabel* debitLabel = nullptr;
        QLabel* creditLabel = nullptr;
        QLineEdit* debit = nullptr;
        QLineEdit* credit = nullptr;
        QLabel* fundHint = nullptr;
    };

    QCoro::Task<> loadSubjects();
    // The book type (the tip's example) and the start of the books (no date before it).
    QCoro::Task<> loadBooksProfile();
    // The refusal under the date ("" hides it).
    void showDateRefusal(const QString& text);
    QCoro::Task<> loadDetail();
    QCoro::Task<std::optional<QString>> closedPeriodLabel();
    void setRows(const QList<AcctVoucherRowInput>& rows);
    void addRow(const AcctVoucherRowInput& input);
    void removeRow(QFrame* card);
    void fillSubjects(QComboBox* combo, const QString& code);
    void setActive(int row, std::optional<QString> column);
    int rowOf(QObject* widget) const;
    void render();
    void refreshDerived();
    void toast(const QString& text);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QString phone_;
    qint64 ledgerId_;
    AcctVoucherEdit* edit_;
    int pageYear_;
    std::optional<int> pageMonth_;

    bool loading_ = false;
    bool saving_ = false;
    bool subjectsLoaded_ = false;
    // The message of a failed read of the detail.
    std::optional<QString> detailFailure_;
    // The voucher as read last; its rows are the row editors' (rows()).
    AcctVoucherState voucher_;
    AcctChartSubjects subjects_;
    int activeRow_ = -1;
    QString activeColumn_;

    QList<Row> rows_;
    AppBar* bar_;
    LoadStateStack* body_;
    QLabel* dateText_;
    QPushButton* dateLine_;
    QLabel* dateError_;
    AcctGuideCard* tip_;
    std::optional<AcctBooksStart> booksStart_;
    QLabel* statusText_;
    QLabel* readOnlyChip_;
    AcctDebitCreditHintCard* hint_;
    QVBoxLayout* rowsLayout_;
    QPushButton* addRow_;
    QLabel* debitTotal_;
    QLabel* creditTotal_;
    QLabel* balance_;
    QWidget* note521_;
    QPushButton* save_;
    QPushButton* submit_;
    QPushButton* post_;
    QPushButton* reverse_;
    QLabel* actionNote_;
    AcctVoucherAttachmentCard* attachmentCard_;
    bool acting_ = false;
};
