/*
 * Turns picked pictures into drafts through the recognition service, and supplies the source
 * labels, summary text and attachment name check used before those drafts are saved. The public
 * coroutine wraps an inner one that prepares the pictures, sends one request in text or file form,
 * and reads the answer against the same picture list. A step that cannot go on ends the run with a
 * message and no drafts. The name check is a separate call and works on the drafts it is handed.
 */
#include "core/acct/registers/acct_invoice_tax_import.h"
#include "core/acct/registers/acct_invoice_ocr_wire.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "core/acct/acct_service.h"
#include "core/foundation/net/upload_content_guard.h"

#include <QSet>

#include <algorithm>
#include <exception>

namespace {

const QString kAcctInvoiceTaxImportRecognizePath = QStringLiteral("/mosstally/api/acct/document/recognize");

// The strings and the list are taken by value because the coroutine outlives the calling
// expression: after a suspension, references to the caller's temporaries would dangle.
QCoro::Task<AcctInvoiceRecognition> recognize(QStringList paths, AcctInvoiceKind kind, QString entityName,
                                              qint64 ledgerId, QString phone) {
    AcctInvoiceRecognition out;
    const QList<AcctInvoiceImage> images = co_await acctInvoiceImagesFromPaths(paths);
    // Pictures beyond the limit do not count as skipped. With a limit of nine, 12 picks and 7
    // prepared pictures give 9 - 7 = 2. If nothing was prepared, 0 is left only when no path came
    // in, which is what selects the first message below.
    out.skipped = int(std::min<qsizetype>(paths.size(), kAcctInvoiceMaxImages) - images.size());
    if (images.isEmpty()) {
        out.message = out.skipped == 0
                          ? QStringLiteral("这些图片没有读取到内容，请重新选择")
                          : QStringLiteral("这些图片的格式暂时无法识别，请换 jpg / png 格式的图片后重试");
        co_return out;
    }
    const bool withText =
        std::any_of(images.begin(), images.end(), [](const AcctInvoiceImage& i) { return i.hasText(); });
    // Each branch below either fills this or returns, so it can be dereferenced afterwards. When
    // local text recognition is available but found no text, the import stops here without a
    // request; the picture files are uploaded only when it is not available.
    std::optional<AcctResult> result;
    if (withText) {
        result =
            co_await AcctService::rawPost(kAcctInvoiceTaxImportRecognizePath,
                                          acctInvoiceRecognizeBody(entityName, images, kind, ledgerId, phone),
                                          kAcctInvoiceRecognizeTimeout);
    } else if (acctInvoiceLocalOcrAvailable()) {
        out.message = QStringLiteral("这些图片没有识别到文字，请换更清晰的凭证截图后重试");
        co_return out;
    } else {
        QStringList files;
        for (const AcctInvoiceImage& image : images) files << image.path;
        result = co_await AcctService::rawUploadFiles(
            kAcctInvoiceTaxImportRecognizePath,
            acctInvoiceRecognizeMultipartFields(entityName, kind, ledgerId, phone), files);
    }
    if (!result->success()) {
        out.message = result->message();
        co_return out;
    }
    out.drafts = acctInvoiceDraftsFromResponse(images, kind, result->data());
    if (out.drafts.isEmpty()) out.message = QStringLiteral("没有识别到可以导入的凭证，请改用手工录入");
    co_return out;
}

}  // namespace

QCoro::Task<AcctInvoiceRecognition> acctRecognizeInvoicePictures(QStringList paths, AcctInvoiceKind kind,
                                                                 QString entityName, qint64 ledgerId,
                                                                 QString phone) {
    try {
        // The inner task has to be awaited inside the try, since its exception is rethrown at this
        // co_await.
        co_return co_await recognize(std::move(paths), kind, std::move(entityName), ledgerId,
                                     std::move(phone));
    } catch (const std::exception& e) {
        Logger::logError(QStringLiteral("台账凭证识图导入失败"),
                         {.error = QString::fromUtf8(e.what()), .logger = log_names::kApp});
    }
    AcctInvoiceRecognition failed;
    failed.message = QStringLiteral("凭证识别没有完成，请稍后重试");
    co_return failed;
}

QString acctInvoiceSourceLabel(int imageIndex, int orderInSource) {
    if (imageIndex < 1) return QStringLiteral("未识别来源");
    QString label = QStringLiteral("图片 ") + QString::number(imageIndex);
    if (orderInSource >= 2)
        label += QStringLiteral(" 第 ") + QString::number(orderInSource) + QStringLiteral(" 张凭证");
    return label;
}

QString acctInvoiceImportSummary(int rows) {
    if (rows < 1) return QStringLiteral("已移除全部凭证，没有需要保存的内容。");
    return QStringLiteral("共 ") + QString::number(rows) +
           QStringLiteral(" 条，请对照来源图片核对；识别有误的内容可以直接修改，全部校验通过后才能保存。");
}

QHash<QString, QString> acctInvoiceUploadNames(const QList<AcctInvoiceDraft>& drafts) {
    QHash<QString, QString> names;
    // Keyed by path, so a draft's picture leads straight to its final name. The names are resolved
    // one after another within this call.
    for (const auto& [name, path] : acctInvoiceBoundImages(drafts))
        names.insert(path, resolveUploadDisplayNameSync(path, name));
    return names;
}

AcctInvoiceNameCheck acctInvoiceCheckNames(const QList<AcctInvoiceDraft>& drafts,
                                           const std::optional<QStringList>& libraryNames) {
    AcctInvoiceNameCheck check;
    if (!libraryNames) {
        // One empty entry per draft keeps the errors parallel to the drafts. The hint alone makes
        // passed() false here, so an unreadable library blocks the confirmation, while an empty
        // library is checked normally.
        for (qsizetype i = 0; i < drafts.size(); ++i) check.errors.append(std::nullopt);
        check.hint = QStringLiteral("暂时无法核对附件名称是否重复，请稍后重试");
        return check;
    }
    check.errors = acctInvoiceAttachmentNameConflicts(drafts, *libraryNames, acctInvoiceUploadNames(drafts));
    // With no clash the hint stays empty, and that is what passed() reads.
    const auto clashes =
        std::count_if(check.errors.begin(), check.errors.end(), [](const auto& e) { return e.has_value(); });
    if (clashes > 0)
        check.hint = QStringLiteral("有 ") + QString::number(clashes) +
                     QStringLiteral(" 条凭证的附件名与附件库重名或本次导入内部重名，请改名后再保存");
    return check;
}
