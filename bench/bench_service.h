#pragma once

// moss_service as a bench starts it: over TLS with a self-signed certificate of its own for
// 127.0.0.1 (made with openssl), on a free port, with a fresh data folder, its output in a log file
// beside them. The folder is the caller's (a QTemporaryDir, kept with BENCH_KEEP where a bench
// offers it).

#include <QProcess>
#include <QSqlDatabase>
#include <QString>

class BenchService {
public:
    // Starts `binary` with its files under `folder` and waits until it listens; throws
    // std::runtime_error (naming the log) when it does not.
    BenchService(const QString& binary, const QString& folder);
    // Stops the service.
    ~BenchService();
    BenchService(const BenchService&) = delete;
    BenchService& operator=(const BenchService&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:<port>".
    QString baseUrl() const;
    // The server's certificate, which a client trusts as its own authority.
    QString certificate() const { return certificate_; }
    QString dataDir() const { return data_; }
    // A read-only connection to the service's SQLite file.
    QSqlDatabase database();
    // The newest code "sent" to `phone`; throws std::runtime_error when none was.
    QString latestCode(const QString& phone);

private:
    QString data_;
    QString certificate_;
    QString log_;
    QString connection_;
    QProcess process_;
    int port_ = 0;
};
