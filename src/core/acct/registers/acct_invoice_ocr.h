#pragma once

#include "base/json_util.h"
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
// request other than those named here.

// One picture prepared for recognition.
struct AcctInvoiceImage {
    // "i" + its 1-based number among the accepted pictures of one import.
    QString id;
    // The picked file, or its PNG copy when it was converted.
    QString path;
    QString fileName;
    // Recognised on the device; always empty on this build.
    QString text;
    // {"text", "x", "y", "w", "h"} per recognised line.
    Json lines = Json::array();

    // {"id", "file_name", "text", "lines"}; the path is not sent.
    Json toJson() const;
    bool hasText() const { return !text.trimmed().isEmpty(); }
};

// At most this many pictures go into one import.
inline constexpr int kAcctInvoiceMaxImages = 9;

// What recognition on the device read off one picture.
struct AcctOcrText {
    QString text;
    // {"text", "x", "y", "w", "h"} per line.
    Json lines = Json::array();
};

// ---- the four replaceable operations (tests swap them) ----

// The picked pictures' paths in the picker's order; empty when cancelled. Throws when no picker
// can be shown.
QCoro::Task<QStringList> pickAcctInvoiceImagesFromGallery();
// The default of acctInvoiceLocalOcrAvailable: this build recognises nothing on the device.
bool acctInvoiceLocalOcrAvailableByOs();
// The default of acctInvoiceLocalOcr: the empty text and no lines, at once, without reading the
// file, as the device's recognition answers on this build (pictures are read by the service).
QCoro::Task<AcctOcrText> acctInvoiceLocalOcrByOs(QString path);
// Uploads the picture into the attachment library under `name`; its id, or nothing. The messenger
// is the screen that tells a failure (unused by the default, which tells nothing).
QCoro::Task<std::optional<qint64>> uploadAcctInvoiceImageToLibrary(QString path, QString name,
                                                                   QObject* messenger);

inline std::function<QCoro::Task<QStringList>()> acctInvoicePickFromGallery =
    pickAcctInvoiceImagesFromGallery;
inline std::function<QCoro::Task<AcctOcrText>(QString path)> acctInvoiceLocalOcr = acctInvoiceLocalOcrByOs;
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
// The images of the first nine paths, in order; pictures that cannot be converted are skipped
// (logged) and take no number.
QCoro::Task<QList<AcctInvoiceImage>> acctInvoiceImagesFromPaths(QStringList paths);

// ---- the recognition request ----

// The JSON body: "phone", "ledger_id", "kind", "entity_name" (trimmed), "images".
Json acctInvoiceRecognizeBody(const QString& entityName, const QList<AcctInvoiceImage>& images,
                              AcctInvoiceKind kind, qint64 ledgerId, const QString& phone);
// The text fields of the multipart request: "phone", "ledger_id", "kind", "entity_name".
QList<QPair<QString, QString>> acctInvoiceRecognizeMultipartFields(const QString& entityName,
                                                                   AcctInvoiceKind kind, qint64 ledgerId,
                                                                   const QString& phone);

// ---- drafts from the reply ----

// A reply value as the user sees it: "" for absent or null, a number with two decimals, anything
// else as its text, trimmed.
QString acctInvoiceFieldText(const Json& value);
// The tax type followed by the date (both trimmed) when either is there; "" otherwise.
QString acctTaxPaymentAttachmentName(const QString& date, const QString& taxType);
AcctInvoiceDraft acctInvoiceDraftFromJson(const Json& entry, AcctInvoiceKind kind, int orderInSource,
                                          const QString& sourceId, int imageIndex, const QString& imagePath,
                                          const QString& defaultDate);
// The drafts of each image in image order (one empty draft for an image with no entry), then the
// entries that name no image.
QList<AcctInvoiceDraft> acctInvoiceDraftsFromResponse(const QList<AcctInvoiceImage>& images,
                                                      AcctInvoiceKind kind, const Json& data);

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
