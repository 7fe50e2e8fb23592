#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <optional>

// Remote content (pictures, voice notes, videos) arrives in replies as addresses; the client
// loads it only from the service's own host, so that a message or a record cannot make it fetch
// from elsewhere.

// After trimming, the text starts with "http://" or "https://" (lower case exactly); anything
// else is a local path to the screens.
bool isRemoteAssetUrl(const QString& text);

// The one test before loading remote content: a remote address whose host, lower-cased, is the
// host of the service base address or ends with "." + that host. Scheme and port are not
// compared. False for a text that is not a remote address, cannot be parsed or has no host, and
// when the base address has no host.
bool isTrustedRemoteAssetUrl(const QString& text);

// The host of an address as the trust test reads it, lower-cased; "" when it cannot be parsed.
QString remoteAssetHost(const QString& text);

// The decoded picture of a trusted address, when this process already loaded it.
std::optional<QImage> cachedTrustedRemoteImage(const QString& url);

// Loads and decodes the picture at `url` (trimmed) with the service's TLS settings, following no
// redirect. The access token goes only to the service's own scheme, host and port. Pictures are
// kept per address for the process within a bounded memory budget, and callers asking for the same
// address at once share one request. Throws AppError "untrusted-host" without any request when
// isTrustedRemoteAssetUrl fails; NetworkError for a failed transfer, a status other than 200 or a
// body over the size limit; TimeoutError; FormatError for bytes that are not a picture.
QCoro::Task<QImage> loadTrustedRemoteImage(QString url);

// Forgets every kept picture and request in flight.
void resetTrustedRemoteImagesForTesting();
