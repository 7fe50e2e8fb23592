/* Loaded by the service before CivetWeb starts TLS (see server/http_server.cpp): under the soname
 * "libssl.so" it stands for OpenSSL 3's libssl, which it links, and adds the one function Debian's
 * CivetWeb 1.15 looks up that OpenSSL 3 only offers as a macro. CivetWeb frees what it returns, as
 * the "get1" form expects. */
#include <openssl/ssl.h>

#undef SSL_get_peer_certificate
X509* SSL_get_peer_certificate(const SSL* ssl);

X509* SSL_get_peer_certificate(const SSL* ssl) {
    return SSL_get1_peer_certificate(ssl);
}
