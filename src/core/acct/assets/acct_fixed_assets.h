#pragma once

#include "base/json_util.h"
#include "core/acct/acct_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

// What the fixed-assets screen sends: the typed texts of its three dialogs.
struct AcctFixedAssetInput {
    QString name;
    QString originalValue;
    QString startDate;
    QString usefulLife;
    QString residualRate;  // percent
};
struct AcctFixedAssetDisposal {
    QString type = QStringLiteral("SCRAP");
    QString date;
    QString income;
    QString expense;
};

// The request bodies, fields in the wire's order: amounts as reals (0 when a text does not parse),
// the life as an integer (5), the rate ÷ 100 (5 % when it does not parse).
Json acctFixedAssetAddBody(const QString& phone, qint64 ledgerId, const AcctFixedAssetInput& input);
Json acctFixedAssetUpdateBody(const QString& phone, qint64 ledgerId, const Json& id,
                              const AcctFixedAssetInput& input);
Json acctFixedAssetDisposeBody(const QString& phone, qint64 ledgerId, const Json& id,
                               const AcctFixedAssetDisposal& disposal);
Json acctFixedAssetDepreciateBody(const QString& phone, qint64 ledgerId, const QString& period);

// The cards of one ledger and each card's recorded months. A load reads the list, then the months
// of each card one request at a time, showing each as it arrives; a later load drops what an
// earlier one still brings. Actions answer the service's result and reload after a success.
class AcctFixedAssetsController : public QObject {
    Q_OBJECT
public:
    AcctFixedAssetsController(QString phone, qint64 ledgerId, QObject* parent = nullptr);

    bool isLoading() const { return loading_; }
    const QString& error() const { return error_; }
    const Json& assets() const { return assets_; }
    // Goes up whenever the loading flag or the list changes (not when a card's months arrive), so
    // a screen rebuilds its cards only then.
    quint64 listRevision() const { return listRevision_; }
    // The recorded months of an asset (none when it has no entry), whether the service cut them
    // short, and whether they have been read.
    Json records(qint64 id) const { return records_.value(id, Json()); }
    bool truncated(qint64 id) const { return truncated_.contains(id); }
    bool read(qint64 id) const { return read_.contains(id); }
    const QString& phone() const { return phone_; }
    qint64 ledgerId() const { return ledgerId_; }
    // "id" as an integer, −1 when absent.
    static qint64 idOf(const Json& asset);

    QCoro::Task<> load();
    QCoro::Task<AcctResult> add(AcctFixedAssetInput input);
    QCoro::Task<AcctResult> update(Json asset, AcctFixedAssetInput input);
    QCoro::Task<AcctResult> dispose(Json asset, AcctFixedAssetDisposal disposal);
    // The current local month. Single-flight: while one runs, a second press answers nothing.
    QCoro::Task<std::optional<AcctResult>> depreciate();
    bool depreciating() const { return depreciating_; }

signals:
    void changed();

private:
    QCoro::Task<AcctResult> act(Json body);

    QString phone_;
    qint64 ledgerId_;
    quint64 generation_ = 0;
    quint64 listRevision_ = 0;
    bool loading_ = true;
    bool depreciating_ = false;
    QString error_;
    Json assets_ = Json::array();
    QHash<qint64, Json> records_;
    QSet<qint64> truncated_;
    QSet<qint64> read_;
};
