#pragma once

// The value types that test tables carry in QVariant columns, declared once for every test.
#include "base/money.h"
#include "core/ai/content/share_out.h"
#include "core/record/record_entry.h"
#include "core/stats/stats_period.h"
#include "support/fake_service.h"
#include "support/json_metatype.h"

#include <QMetaType>
#include <optional>

// Types whose own headers declare them: included here, so that every test sees the declaration
// before a source of its unity batch puts one in a QVariant.
#include "core/attachment/attachment_record.h"
#include "ui/ledger/ledger_settings_list.h"
#include "ui/ledger/record_day_models.h"

Q_DECLARE_METATYPE(FakeReply)
Q_DECLARE_METATYPE(Money)
Q_DECLARE_METATYPE(ChartMode)
Q_DECLARE_METATYPE(ChartType)
Q_DECLARE_METATYPE(StatsFilter)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(ShareOutResult)
