#pragma once
// The meta-types of the values that test tables carry: QMetaType's interface for Json alone (its
// comparisons go through nlohmann's operators) costs a test file about two seconds to instantiate.
// Made here once, the precompiled header of the tests (built with -fpch-instantiate-templates)
// hands it to every test file. Never called.
namespace moss_pch_detail {
inline void instantiateTestMetaTypes() {
    (void)QMetaType::fromType<Json>();
    (void)QMetaType::fromType<FakeReply>();
    (void)QMetaType::fromType<Money>();
    (void)qMetaTypeId<Json>();
    (void)qMetaTypeId<FakeReply>();
}
}  // namespace moss_pch_detail
