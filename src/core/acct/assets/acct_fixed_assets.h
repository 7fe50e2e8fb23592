#pragma once

#include "core/acct/assets/acct_fixed_asset_figures.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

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

// One asset card as the service last sent it, read once.
struct AcctFixedAsset {
    // −1 when the record has none.
    qint64 id = -1;
    bool disposed = false;
    // "net_value", else original − accumulated.
    double netValue = 0;
    // The last month depreciated ("yyyy-MM"), "" for none.
    QString lastPeriod;
    AcctFixedAssetCardTexts texts;
};

// What an action answered: the service's message on a failure, the voucher it drafted on a success.
struct AcctFixedAssetOutcome {
    bool success = false;
    QString message;
    // 0 when the answer names none.
    qint64 voucherId = 0;
};

// The cards of one ledger and each card's recorded months. A load reads the list, then the months
// of each card one request at a time, showing each as it arrives; a later load drops what an
// earlier one still brings. Actions answer the service's result and reload after a success.
class AcctFixedAssetsController : public QObject {
    Q_OBJECT
public:
    AcctFixedAssetsController(QString phone, qint64 ledgerId, QObject* parent = nullptr);
    ~AcctFixedAssetsController() override;

    bool isLoading() const { return loading_; }
    const QString& error() const { return error_; }
    const QList<AcctFixedAsset>& assets() const { return assets_; }
    // The asset with that id; none when the list holds no such card.
    std::optional<AcctFixedAsset> asset(qint64 id) const;
    // Goes up whenever the loading flag or the list changes (not when a card's months arrive), so
    // a screen rebuilds its cards only then.
    quint64 listRevision() const { return listRevision_; }
    // The recorded months of an asset (none when it has no entry), whether the service cut them
    // short, and whether they have been read.
    QList<AcctDepreciationPoint> records(qint64 id) const;
    bool truncated(qint64 id) const { return truncated_.contains(id); }
    bool read(qint64 id) const { return read_.contains(id); }
    // What the asset's chart shows with what has come so far.
    AcctDepreciationChartModel chart(qint64 id) const;
    const QString& phone() const { return phone_; }
    qint64 ledgerId() const { return ledgerId_; }

    QCoro::Task<> load();
    QCoro::Task<AcctFixedAssetOutcome> add(AcctFixedAssetInput input);
    // Of the card with that id as last loaded.
    QCoro::Task<AcctFixedAssetOutcome> update(qint64 id, AcctFixedAssetInput input);
    QCoro::Task<AcctFixedAssetOutcome> dispose(qint64 id, AcctFixedAssetDisposal disposal);
    // The current local month. Single-flight: while one runs, a second press answers nothing.
    QCoro::Task<std::optional<AcctFixedAssetOutcome>> depreciate();
    bool depreciating() const { return depreciating_; }

signals:
    void changed();

private:
    struct Wire;

    QString phone_;
    qint64 ledgerId_;
    quint64 generation_ = 0;
    quint64 listRevision_ = 0;
    bool loading_ = true;
    bool depreciating_ = false;
    QString error_;
    QList<AcctFixedAsset> assets_;
    // The records and series as they came, by asset id.
    std::unique_ptr<Wire> wire_;
    QSet<qint64> truncated_;
    QSet<qint64> read_;
};
