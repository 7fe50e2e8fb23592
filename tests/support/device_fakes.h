#pragma once

#include "base/app_error.h"
#include "platform/device_info_source.h"
#include "platform/registry_query.h"

#include <QStringList>
#include <optional>

// Answers every registry query with `result` and records the keys asked for.
class FakeRegistryQuery : public RegistryQuery {
public:
    RegistryQueryResult result{1, QString()};
    QStringList keys;

    QCoro::Task<RegistryQueryResult> query(QString key) override {
        keys << key;
        co_return result;
    }
};

// Answers with `details`, or fails with `failure` when set.
class FakeDeviceInfoSource : public DeviceInfoSource {
public:
    DeviceDetails details_;
    std::optional<QString> failure;

    DeviceDetails details() const override {
        if (failure) throw AppError(*failure);
        return details_;
    }
};
