#pragma once

#include "core/acct/registers/acct_invoice_draft.h"
#include "core/acct/registers/acct_invoice_ocr.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>

// The recognition step of the registers' picture import: pictures prepared, sent to the service
// and turned into drafts, or the message that ends the import.

// The recognition request's time limit.
inline constexpr std::chrono::milliseconds kAcctInvoiceRecognizeTimeout{120000};

struct AcctInvoiceRecognition {
    QList<AcctInvoiceDraft> drafts;
    // Shown as a toast instead of the import dialog; "" when there are drafts.
    QString message;
    // Picked pictures that could not be used (formats that could not be converted).
    int skipped = 0;
};

// Prepares the pictures (at most nine are taken), sends them to "/mosstally/api/acct/document/
// recognize" with the entity name (the text form when a picture carries recognised text, else the
// pictures themselves) and reads the drafts. Never throws: an error on the way is logged as
// "台账凭证识图导入失败" and answers "凭证识别没有完成，请稍后重试".
QCoro::Task<AcctInvoiceRecognition> acctRecognizeInvoicePictures(QStringList paths, AcctInvoiceKind kind,
                                                                 QString entityName, qint64 ledgerId,
                                                                 QString phone);

// What saving a confirmed batch came to.
struct AcctInvoiceImportOutcome {
    int picturesFailed = 0;
    int saved = 0;
    int failed = 0;
    QString firstFailure;
};

// ---- the import dialog's rules ----

// "未识别来源" below image 1; "图片 N", with " 第 K 张凭证" for the K-th (K ≥ 2) entry of a picture.
QString acctInvoiceSourceLabel(int imageIndex, int orderInSource);
// "共 N 条，请对照来源图片核对；…" or, with no row left, "已移除全部凭证，没有需要保存的内容。".
QString acctInvoiceImportSummary(int rows);

// The name each distinct picture is uploaded and checked under: the attachment name of the first
// bound draft of that picture, blank taking the file's base name, its extension corrected by the
// file's content. Pictures no draft binds have none. The upload (acctInvoiceBoundImages) takes the
// same draft's name, so the check and the stored name never differ.
QHash<QString, QString> acctInvoiceUploadNames(const QList<AcctInvoiceDraft>& drafts);

// The outcome of the names check of a confirmation: one message or none per draft, and the hint.
struct AcctInvoiceNameCheck {
    QList<std::optional<QString>> errors;
    QString hint;
    bool passed() const { return hint.isEmpty(); }
};
// `libraryNames` none: the library could not be read ("暂时无法核对附件名称是否重复，请稍后重试",
// no message on any draft).
AcctInvoiceNameCheck acctInvoiceCheckNames(const QList<AcctInvoiceDraft>& drafts,
                                           const std::optional<QStringList>& libraryNames);
