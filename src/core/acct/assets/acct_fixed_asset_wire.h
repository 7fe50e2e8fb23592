#pragma once

#include "base/json_util.h"
#include "core/acct/assets/acct_fixed_asset_figures.h"
#include "core/acct/assets/acct_fixed_assets.h"

// The fixed-asset records and depreciation series as the service sends them, read into what the
// screen shows, and the request bodies of its actions. Pure; "now" is Clock's local month. A number
// may come as an integer or a real.
//
// A record without "residual_rate" counts 5 % in every figure, as in its rate text, so a card never
// shows one rate and computes with another.

// original × (1 − rate).
double acctFixedAssetDepreciableAmount(const Json& asset);
// Straight line (depreciable ÷ life ÷ 12, a life of 0 or less counting 1), capped at what is left.
double acctFixedAssetMonthlyDepreciation(const Json& asset);
// Months still to post: what is left ÷ the monthly figure, a quotient within 0.001 of a whole
// number taken as it, otherwise rounded up.
int acctFixedAssetRemainingMonths(const Json& asset);
// "net_value" when present, else original − accumulated.
double acctFixedAssetNetValue(const Json& asset);
// The rate in percent: whole ("5") or with two decimals ("12.50"); an absent rate reads 5.
QString acctFixedAssetResidualRateText(const Json& rate);
// "尚未计提折旧（…）", or "最近计提：" + period + whether it is this month's.
QString acctFixedAssetLastDepreciationText(const Json& asset);
// "disposed" true or 1, or a non-blank "dispose_date".
bool acctFixedAssetIsDisposed(const Json& asset);

// What a card shows: its name, "id" as received (text), the three figure lines, the
// last-depreciation line, and the correction dialog's starting texts (life "5" when absent, the
// rate text).
AcctFixedAssetCardTexts acctFixedAssetCardTexts(const Json& asset);

QList<AcctDepreciationPoint> acctFixedAssetSeriesPoints(const Json& records, double original);

// What a card's chart shows, from the asset, its recorded months ("list" of the series reply),
// whether the service cut them short and whether they are still on their way.
AcctDepreciationChartModel acctDepreciationChartModel(const Json& asset, const Json& records, bool truncated,
                                                      bool loading);

// One asset record read once: its id (−1 when absent), figures and card texts.
AcctFixedAsset acctFixedAssetOf(const Json& asset);

// The request bodies, fields in the wire's order: amounts as reals (0 when a text does not parse),
// the life as an integer (5), the rate ÷ 100 (5 % when it does not parse).
Json acctFixedAssetAddBody(const QString& phone, qint64 ledgerId, const AcctFixedAssetInput& input);
Json acctFixedAssetUpdateBody(const QString& phone, qint64 ledgerId, const Json& id,
                              const AcctFixedAssetInput& input);
Json acctFixedAssetDisposeBody(const QString& phone, qint64 ledgerId, const Json& id,
                               const AcctFixedAssetDisposal& disposal);
Json acctFixedAssetDepreciateBody(const QString& phone, qint64 ledgerId, const QString& period);
