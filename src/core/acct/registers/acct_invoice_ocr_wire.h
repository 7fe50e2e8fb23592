#pragma once

#include "base/json_util.h"
#include "core/acct/registers/acct_invoice_ocr.h"

// The picture import on the wire: the images as the recognition request sends them, what the
// device's recognition reads (a test seam), and the drafts read from the reply.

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

// What recognition on the device read off one picture.
struct AcctOcrText {
    QString text;
    // {"text", "x", "y", "w", "h"} per line.
    Json lines = Json::array();
};

// The default of acctInvoiceLocalOcr: the empty text and no lines, at once, without reading the
// file, as the device's recognition answers on this build (pictures are read by the service).
QCoro::Task<AcctOcrText> acctInvoiceLocalOcrByOs(QString path);
inline std::function<QCoro::Task<AcctOcrText>(QString path)> acctInvoiceLocalOcr = acctInvoiceLocalOcrByOs;

// The images of the first nine paths, in order; pictures that cannot be converted are skipped
// (logged) and take no number.
QCoro::Task<QList<AcctInvoiceImage>> acctInvoiceImagesFromPaths(QStringList paths);

// ---- the recognition request ----

// The JSON body: "phone", "ledger_id", "kind", "entity_name" (trimmed), "images".
Json acctInvoiceRecognizeBody(const QString& entityName, const QList<AcctInvoiceImage>& images,
                              AcctInvoiceKind kind, qint64 ledgerId, const QString& phone);

// ---- drafts from the reply ----

// A reply value as the user sees it: "" for absent or null, a number with two decimals, anything
// else as its text, trimmed.
QString acctInvoiceFieldText(const Json& value);
// One entry's draft. A field the entry does not carry stays empty (no date of today, no direction
// but "开票" or "收票" as read), so that the import dialog shows it as one to fill in.
AcctInvoiceDraft acctInvoiceDraftFromJson(const Json& entry, AcctInvoiceKind kind, int orderInSource,
                                          const QString& sourceId, int imageIndex, const QString& imagePath);
// The drafts of each image in image order (one empty draft for an image with no entry), then the
// entries that name no image.
QList<AcctInvoiceDraft> acctInvoiceDraftsFromResponse(const QList<AcctInvoiceImage>& images,
                                                      AcctInvoiceKind kind, const Json& data);
