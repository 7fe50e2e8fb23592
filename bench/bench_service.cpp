#include "bench_service.h"

#include "base/json_util.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <stdexcept>

BenchService::BenchService(const QString& binary, const QString& folder)
    : data_(QDir(folder).filePath(QStringLiteral("data"))),
      certificate_(QDir(folder).filePath(QStringLiteral("server.pem"))),
      log_(QDir(folder).filePath(QStringLiteral("service.log"))),
      connection_(QStringLiteral("bench_service_") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    QDir().mkpath(data_);
    const QString key = QDir(folder).filePath(QStringLiteral("server.key"));
    // The certificate signs itself and lasts one day. Its subjectAltName carries the IP because
    // TLS clients match the host in baseUrl() against it.
    const int made = QProcess::execute(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate_, QStringLiteral("-days"),
         QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (made != 0) throw std::runtime_error("openssl could not make a certificate");
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(log_);
    process_.start(binary,
                   {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"), data_,
                    QStringLiteral("--tls-cert"), certificate_, QStringLiteral("--tls-key"), key});
    if (!process_.waitForStarted())
        throw std::runtime_error("the service did not start: " + binary.toStdString());
    // A minute: a loaded machine may take its time, and a service that ends early ends the wait.
    QElapsedTimer waited;
    waited.start();
    // The whole log is read again on each pass, so a start record caught half written fails to
    // parse and is found on a later one.
    while (port_ == 0 && waited.elapsed() < 60000 && process_.state() == QProcess::Running) {
        QFile file(log_);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                const std::optional<Json> record = json::parse(line);
                if (record && json::text(*record, "msg") == QStringLiteral("本地服务已启动"))
                    port_ = int(json::integerOr(*record, "port", 0));
            }
        }
        if (port_ == 0) QThread::msleep(20);
    }
    if (port_ == 0) throw std::runtime_error("the service did not start; see " + log_.toStdString());
}

BenchService::~BenchService() {
    if (QSqlDatabase::contains(connection_)) {
        // This handle is a temporary, gone before removeDatabase, which needs every copy dropped;
        // callers' own copies and queries must be gone by now too.
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
    process_.terminate();
    process_.waitForFinished(10000);
}

QString BenchService::baseUrl() const {
    return QStringLiteral("https://127.0.0.1:") + QString::number(port_);
}

QSqlDatabase BenchService::database() {
    if (!QSqlDatabase::contains(connection_)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db.setDatabaseName(QDir(data_).filePath(QStringLiteral("moss_service.sqlite")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
    // Passing false keeps Qt from opening the connection by itself, so a failed open is seen below
    // and thrown.
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen() && !db.open()) throw std::runtime_error("the service's database could not be opened");
    return db;
}

QString BenchService::latestCode(const QString& phone) {
    QSqlQuery q(database());
    // Of several codes for one phone, the row with the highest id wins.
    q.prepare(QStringLiteral("SELECT code FROM sms_outbox WHERE phone = ? ORDER BY id DESC LIMIT 1"));
    q.addBindValue(phone);
    if (!q.exec() || !q.next()) throw std::runtime_error("no code was sent to " + phone.toStdString());
    return q.value(0).toString();
}
