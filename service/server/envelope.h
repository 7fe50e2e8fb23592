#pragma once

#include "base/json_util.h"
#include "base/result_codes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// A file answered as it is, in place of an envelope (downloads).
struct FileBody {
    QString path;
    QByteArray contentType;
    // Above 0 (tests only): the connection is closed after this many bytes of the body, as if the
    // network had failed half-way.
    qint64 cutAfterBytes = 0;
    // Further response headers ("Content-Disposition").
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Called on the request's thread as the file's last byte goes to the peer (a whole file, or a
    // range that reaches its end): just before the last chunk is written, so that a peer holding
    // the whole file can never find it unsent with its next request. A transfer cut short before
    // that never calls it; when the last chunk itself cannot be written, lastByteFailed follows.
    std::function<void()> lastByteSent;
    std::function<void()> lastByteFailed;
};

class SpooledText;

// Writes bytes of a streamed reply to the peer; false when they could not be written (the peer has
// gone), after which the writer stops.
using StreamWrite = std::function<bool(QByteArrayView bytes)>;

// A list answered without ever being held whole (record lists): `rows` hands each element's JSON
// to `write`, one call per element, in order, and stops when `write` answers false. The router
// runs it before anything is sent (readStreamWhole), so a read never lasts as long as a slow peer
// takes the list, and a failure is still answered as a refusal; the list then goes out from
// `text`. A failure while it goes out breaks the connection off, so the peer never takes the cut
// list for a whole one.
struct StreamBody {
    std::function<void(const StreamWrite& write)> rows;
    // The list's elements with their commas, once read.
    std::shared_ptr<SpooledText> text;
};

// What a handler answers: one reply envelope {"code", "success", "message", "data"} and the HTTP
// status it travels with, or a file.
struct Reply {
    int code = codes::kOk;
    // Empty: the text of `code`.
    QString message;
    Json data = nullptr;
    // Not empty: "data" is this JSON text as it stands (a long list written row by row as text,
    // never built as a tree first); `data` is then unused.
    QByteArray dataText;
    // Members written after "data", in this order (the sign-in reply carries its tokens there).
    Json extra = Json::object();
    int httpStatus = 200;
    // Extra response headers ("Retry-After" of a refusal for too many tries).
    QList<std::pair<QByteArray, QByteArray>> headers;

    // Set: the answer is this file's bytes, streamed from disk with its content type (and a part of
    // it for a request with a single "Range"); a file that cannot be opened answers 4001 with
    // HTTP 404.
    std::optional<FileBody> file;
    // Set: "data" is this list, written row by row between the envelope's other members, byte for
    // byte what the list built whole would give; only the current rows are ever held.
    std::optional<StreamBody> stream;

    static Reply ok(Json data = nullptr);
    static Reply okStream(StreamBody rows);
    // "data" given as its JSON text (JsonText writes it as the tree would be written).
    static Reply okText(QByteArray dataText);
    static Reply sendFile(QString path, QByteArray contentType);
    static Reply fail(int code, int httpStatus = 200);
    // A refusal whose message is `message` instead of the code's text.
    static Reply fail(int code, int httpStatus, QString message);
};

// A refusal thrown from anywhere inside a handler; the router answers it as the reply it holds.
struct Refusal {
    Reply reply;
};

[[noreturn]] void refuse(int code, int httpStatus = 200);
[[noreturn]] void refuse(Reply reply);

// The one place that writes the envelope: members in the order code, success, message, data,
// then `extra`; "code" always an integer, "success" exactly when the code is 1000; content type
// "application/json; charset=utf-8".
QByteArray envelopeBytes(const Reply& reply);
// The same envelope in three pieces: what comes before the data, the data's text and what comes
// after; envelopeBytes() is their join. A reply whose data is given as text shares it with the
// piece, uncopied, so a long list can be written out without being copied into an envelope first.
struct EnvelopePieces {
    QByteArray before;
    QByteArray data;
    QByteArray after;
};
EnvelopePieces envelopePieces(const Reply& reply);
// Reads a streamed reply's list whole into its text (memory, then a temporary file past a bound),
// and lets go of what its rows held (their statement, and with it the read); throws what they
// throw. Nothing for any other reply.
void readStreamWhole(Reply& reply);
// The envelope of a streamed reply read whole (readStreamWhole), through `write`: what comes before
// the list, the list's elements with their commas, then the rest. False when a write failed; throws
// std::runtime_error when the list's spool file cannot be read back.
bool writeStreamedEnvelope(const Reply& reply, const StreamWrite& write);
inline constexpr const char* kEnvelopeContentType = "application/json; charset=utf-8";
