#pragma once

#include "core/acct/acct_service.h"
#include "core/acct/home/acct_home.h"

// The accounting home's reader of the profile reply. Core only.

// The state of a profile reply: enabled only when data "enabled" is the JSON value true; registered
// and the book type through the profile readers (FULL when there is none, also after a failure);
// the start year from "start_year" read as text, `currentYear` when it is absent or no number.
AcctHomeState acctHomeStateOf(const AcctResult& result, int currentYear);
