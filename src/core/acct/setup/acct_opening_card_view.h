#pragma once

#include "base/json_util.h"
#include "core/acct/setup/acct_opening_card.h"
#include "core/acct/setup/acct_setup.h"

#include <QList>
#include <QString>

// The opening card's views computed over the chart as the service sent it. Core only: the set-up
// wizard computes them and hands the page the typed views.

AcctOpeningCardView acctOpeningCardView(const QList<AcctOpeningRowText>& rows, const Json& subjects,
                                        int activeRow, const QString& activeSide);
AcctOpeningGuideLists acctOpeningGuideLists(const Json& subjects);
