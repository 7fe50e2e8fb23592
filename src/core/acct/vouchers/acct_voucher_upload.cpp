/*
 * Takes picked files from their paths to stored, bound attachments: pictures are counted, names
 * optionally suggested, names settled by the host, then each file is uploaded and bound before the
 * next one starts. Nothing is uploaded until the names are settled, so an exit before that returns
 * 0. Once uploading has begun, closing the editor no longer stops the loop; it silences the toasts
 * and skips the binds.
 */
#include "core/acct/vouchers/acct_voucher_upload.h"

#include "base/life_guard.h"

QCoro::Task<int> acctUploadAndBindVoucherBatch(QStringList files, QString phone, AcctVoucherUploadHost host,
                                               AcctVoucherUploadWork work) {
    const QStringList batch = acctVoucherAttachmentBatch(files);
    const int n = int(batch.size());
    if (files.size() > batch.size())
        host.toast(QStringLiteral("一次最多选择 10 个附件，已取前 10 个（其余请再选一次）"));

    QStringList names;
    int pictures = 0;
    for (const QString& path : batch) {
        names.append(acctPickedFileName(path));
        if (co_await work.isPicture(path, names.last())) ++pictures;
    }
    if (!host.shown()) co_return 0;
    if (pictures > 0 && host.askAiNaming) {
        const std::optional<bool> aiNaming = co_await host.askAiNaming(n, pictures);
        if (!aiNaming || !host.shown()) co_return 0;
        if (*aiNaming) {
            QList<AcctNameSuggestInput> inputs;
            for (int i = 0; i < n; ++i) inputs.append({batch[i], names[i]});
            const QList<std::optional<QString>> suggested = co_await work.suggestNames(inputs, phone);
            // A file without a suggestion keeps its picked name, and a suggestion list shorter
            // than the batch leaves the remaining names as they are.
            for (int i = 0; i < n && i < suggested.size(); ++i)
                if (suggested[i]) names[i] = *suggested[i];
            if (!host.shown()) co_return 0;
        }
    }
    if (!host.settleNames) co_return 0;
    const std::optional<QStringList> settled = co_await host.settleNames(names, batch);
    // Names and paths are paired by index below, so a list of another length would misname files
    // or be read past its end.
    if (!settled || settled->size() != n) co_return 0;

    int uploaded = 0;
    for (int k = 0; k < n; ++k) {
        if (n > 1 && host.shown()) host.toast(acctBatchProgressText(k + 1, n));
        const AcctLibraryUpload upload = co_await work.upload(batch[k], settled->at(k));
        if (upload.kind != AcctLibraryUpload::Kind::stored) {
            if (host.shown()) host.toast(acctLibraryUploadFailureText(upload));
            continue;
        }
        ++uploaded;
        // Closed meanwhile: the file stays in the library, unbound.
        if (!host.shown()) continue;
        try {
            co_await host.bind(upload.id);
        } catch (const OwnerGone&) {
            // The editor closed while its bind was on its way: the batch goes on uploading.
        }
    }
    if (host.shown()) host.toast(acctBatchDoneText(uploaded, n));
    co_return uploaded;
}
