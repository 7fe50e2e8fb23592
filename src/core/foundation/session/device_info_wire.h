#pragma once

#include "base/json_util.h"

#include <QString>

// {"phone", "device_model", "os_version", "device_brand", "app_version"} in this order;
// "app_version" only when the client version is not blank. Core only.
Json deviceReportBody(const QString& deviceBrand, const QString& deviceModel, const QString& osVersion,
                      const QString& phone);
