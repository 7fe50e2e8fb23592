#pragma once

#include "core/acct/registers/acct_invoice_draft.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The picture import of the invoice and tax-payment registers: pictures to images, the recognition
// request, drafts from its reply, the checks on picture names, numbers and periods before saving,
// the outcome text and the removal of converted copies. Screens own every dialog, toast and
// request other than those named here. The images and the reply on the wire: acct_invoice_ocr_wire.h.

// At most this many pictures go into one import.
inline constexpr int kAcctInvoiceMaxImages = 9;

// ---- the four replaceable operations (tests swap them) ----

// The picked pictures' paths in the picker's order; empty when cancelled. Throws when no picker
// can be shown.
QCoro::Task<QStringList> pickAcctInvoiceImagesFromGallery();
// The default of acctInvoiceLocalOcrAvailable: this build recognises nothing on the device.
bool acctInvoiceLocalOcrAvailableByOs();
// Uploads the picture into the attachment library under `name`; its id, or nothing. The messenger
// is the screen that tells a failure (unused by the default, which tells nothing).
QCoro::Task<std::optional<qint64>> uploadAcctInvoiceImageToLibrary(QString path, QString name,
                                                                   QObject* messenger);

inline std::function<QCoro::Task<QStringList>()> acctInvoicePickFromGallery =
    pickAcctInvoiceImagesFromGallery;
inline std::function<bool()> acctInvoiceLocalOcrAvailable = acctInvoiceLocalOcrAvailableByOs;
inline std::function<QCoro::Task<std::optional<qint64>>(QString path, QString name, QObject* messenger)>
    acctInvoiceUploadImage = uploadAcctInvoiceImageToLibrary;

// ---- pictures ----

// The folder of this import's converted copies (the private temporary folder's "ocr_converted"),
// emptied first so that copies of an earlier import are gone. Throws when it cannot be made.
QCoro::Task<QString> acctInvoiceCreateConvertedImageDir();
// A JPEG or PNG path as it is; any other picture decoded (first frame) and written as a PNG copy
// into `dir` under its base name ("image" when that is empty), a free name when it is taken
// ("scan-2.png"). Nothing when it cannot be read, decoded or written (logged under "acct").
QCoro::Task<std::optional<QString>> acctInvoiceConvertToOcrImage(QString path, QString dir);

// The text fields of the multipart request: "phone", "ledger_id", "kind", "entity_name".
QList<QPair<QString, QString>> acctInvoiceRecognizeMultipartFields(const QString& entityName,
                                                                   AcctInvoiceKind kind, qint64 ledgerId,
                                                                   const QString& phone);
// The tax type followed by the date (both trimmed) when either is there; "" otherwise.
QString acctTaxPaymentAttachmentName(const QString& date, const QString& taxType);

// ---- checks before saving ----

std::optional<QString> acctInvoiceAttachmentNameError(const QString& name);
// One entry per draft: the conflict of its picture's name with the library or with another
// picture of the batch; nothing otherwise.
QList<std::optional<QString>> acctInvoiceAttachmentNameConflicts(const QList<AcctInvoiceDraft>& drafts,
                                                                 const QStringList& libraryNames,
                                                                 const QHash<QString, QString>& namesByPath);
// (name, path) of each picture to upload, once per picture.
QList<QPair<QString, QString>> acctInvoiceBoundImages(const QList<AcctInvoiceDraft>& drafts);
// The drafts' numbers already registered, spelled as the last draft spells them, by upper case.
QStringList acctInvoiceDuplicateNos(const QList<AcctInvoiceDraft>& drafts,
                                    const QHash<QString, QString>& knownNos);
QString acctInvoiceDuplicateNosConfirmText(const QStringList& nos);
// The closed periods the drafts' yyyy-MM-dd dates fall in, ascending.
QStringList acctInvoiceClosedPeriods(const QList<AcctInvoiceDraft>& drafts,
                                     const QHash<QString, bool>& closedPeriods);
QString acctInvoiceClosedPeriodsConfirmText(AcctInvoiceKind kind, const QStringList& periods);
QString acctInvoiceImportResultText(int picturesNotUploaded, int entriesNotSaved, const QString& firstFailure,
                                    AcctInvoiceKind kind, int entriesSaved);

// Deletes a converted copy: only a file that acctInvoiceConvertToOcrImage made in this process
// (compared as canonical paths) inside the folder of converted copies; anything else, a picture the
// user picked in a temporary folder included, and every error, is left alone.
QCoro::Task<> acctInvoiceDeleteCachedCopy(QString path);
