#pragma once

#include "core/attachment/acct_attachment_pick.h"
#include "core/foundation/net/service_result.h"

// The library as the reply of GET "/mosstally/attachment/all" gives it: the objects whose "id" reads
// as an integer from its text, in the service's order. A refusal reads as an empty library; nothing
// for a reply that did not come or could not be read, or whose data is neither null nor a list.
std::optional<QList<AcctLibraryEntry>> acctLibraryEntriesOf(const ServiceResult& result);
