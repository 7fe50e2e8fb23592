#pragma once

#include "core/acct/assets/acct_fixed_assets.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class LoadStateStack;
class QVBoxLayout;
class QPushButton;
class QScrollArea;

// The three dialogs of the screen; each answers the typed texts on its confirm button, nothing on
// "取消" or any other close. Their errors and the confirm button follow every keystroke.
QCoro::Task<std::optional<AcctFixedAssetInput>> showAcctFixedAssetAddDialog(QWidget* parent);
QCoro::Task<std::optional<AcctFixedAssetInput>> showAcctFixedAssetUpdateDialog(QWidget* parent,
                                                                               AcctFixedAsset asset);
QCoro::Task<std::optional<AcctFixedAssetDisposal>> showAcctFixedAssetDisposeDialog(QWidget* parent,
                                                                                   AcctFixedAsset asset);

// 「固定资产与折旧」: the ledger's asset cards with their figures and depreciation charts, adding
// and correcting a card, disposing of an asset and drafting the current month's depreciation. The
// service computes and posts; every success reloads everything. Returns nothing.
class AcctFixedAssetsPage : public QWidget {
    Q_OBJECT
public:
    AcctFixedAssetsPage(QString phone, qint64 ledgerId, QWidget* parent = nullptr);

    AcctFixedAssetsController& assets() { return *assets_; }
    void openAdd();
    void openDepreciate();
    // The menu entries of a card: 0 "更正卡片", 1 "处置（出售/报废/毁损）".
    void openCardAction(qint64 id, int entry);

private:
    QCoro::Task<> add();
    QCoro::Task<> update(AcctFixedAsset asset);
    QCoro::Task<> dispose(AcctFixedAsset asset);
    QCoro::Task<> depreciate();
    void render();
    QWidget* card(const AcctFixedAsset& asset);

    AcctFixedAssetsController* assets_;
    LoadStateStack* state_;
    QVBoxLayout* cards_;
    QPushButton* depreciate_;
    quint64 shownRevision_ = 0;
};
