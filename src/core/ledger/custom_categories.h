#pragma once

#include "base/category_name.h"
#include "core/ledger/ledger_record_query.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

// The custom categories a user keeps per ledger and direction: the delete request (the add request
// is in custom_categories_wire.h; the size rule of their names is in base/category_name.h).

// What one delete request came to.
struct CategoryDeleteReply {
    // The service answered code 1000.
    bool deleted = false;
    // Why not, for the user: the refusal's trimmed message, else "删除失败，请稍后重试".
    QString message;
};
// Posts {"id", "phone"} to "/mosstally/category/delete" (10 s). Never throws.
QCoro::Task<CategoryDeleteReply> postCategoryDelete(QString phone, qint64 id);
