#pragma once
// The meta-type of Json, which test tables carry: QMetaType's interface for it (the checks of
// nlohmann's conversions and comparisons) costs a test file about two seconds to instantiate. Made
// here once, the precompiled header of the tests (built with -fpch-instantiate-templates) hands it
// to every test file. Never called.
namespace moss_pch_detail {
inline void instantiateTestMetaTypes() {
    (void)QMetaType::fromType<Json>();
    (void)qMetaTypeId<Json>();
}
}  // namespace moss_pch_detail
