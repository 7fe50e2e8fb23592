#pragma once

#include "base/json_util.h"
#include "core/acct/archives/acct_audit_view.h"

// The view of one audit-log row as the service sends it. Core only.
AcctAuditView acctBuildAuditView(const Json& row);
