// Form fields from what a request carries: the query text, an urlencoded body and the
// fields of a multipart body, decoded into the scripts' Form (a later value wins).
#pragma once

#include <string>
#include <string_view>

#include "servers/backend/request.h"

namespace backend {

// Percent-decoding; with `plusIsSpace` (query and form text) '+' reads as a space. A '%'
// without two hex digits after it stays as it is.
std::string decodeUrl(std::string_view text, bool plusIsSpace);

// "a=1&b=2" into `form`; a field without '=' gets the empty value.
void addUrlEncodedFields(std::string_view text, Form& form);

// The fields of the request body for its content type: urlencoded text or multipart
// form data (parts with a file name are files, not fields, and are skipped). Other
// types carry no fields. False when a multipart body is malformed.
bool addBodyFields(std::string_view contentType, std::string_view body, Form& form);

}  // namespace backend
