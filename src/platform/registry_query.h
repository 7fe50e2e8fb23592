#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>

struct RegistryQueryResult {
    // The tool's exit code; -1 when it could not be started, crashed or ran out of time.
    int exitCode = -1;
    QString output;
};

// The registry query tool: "reg" with the arguments "query" and a key. Reached through
// instance(); tests replace it.
class RegistryQuery {
public:
    // The key that describes the machine's firmware: maker and product name.
    static inline const QString kBiosKey = QStringLiteral("HKLM\\HARDWARE\\DESCRIPTION\\System\\BIOS");

    virtual ~RegistryQuery() = default;
    // Resolves when the query has ended; never throws.
    virtual QCoro::Task<RegistryQueryResult> query(QString key) = 0;

    static RegistryQuery& instance();
    static RegistryQuery* setInstance(RegistryQuery* fake);
};

// Runs the tool as a child process with an argument list (no shell) and awaits its end; a tool
// that runs past `limit` is killed and counts as failed.
class ProcessRegistryQuery : public RegistryQuery {
public:
    explicit ProcessRegistryQuery(QString program = QStringLiteral("reg"),
                                  std::chrono::milliseconds limit = std::chrono::seconds(30));
    QCoro::Task<RegistryQueryResult> query(QString key) override;

private:
    QString program_;
    std::chrono::milliseconds limit_;
};

// For machines without a registry: the BIOS key is answered from the firmware description under
// /sys/class/dmi/id, in the layout the tool prints; any other key is not found (exit code 1).
class DmiRegistryQuery : public RegistryQuery {
public:
    explicit DmiRegistryQuery(QString dmiDirectory = QStringLiteral("/sys/class/dmi/id"));
    QCoro::Task<RegistryQueryResult> query(QString key) override;

private:
    QString dmiDirectory_;
};
