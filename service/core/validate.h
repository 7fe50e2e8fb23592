#pragma once

#include "service/core/routes.h"

#include <QString>

// Readers of request fields that refuse with the input codes of the error table.
namespace validate {

// Eleven ASCII digits: 2101 when empty, 2102 otherwise.
void phone(const QString& phone);
// The body member `key` checked as a phone and returned.
QString phoneField(const Request& request, const char* key = "phone");
// Six ASCII digits: 2103 when empty, 2104 otherwise.
QString codeField(const Request& request, const char* key = "code");
// The client's password form (64 hex digits): 2105 when empty, 2106 otherwise.
QString passwordField(const Request& request, const char* key);

}  // namespace validate
