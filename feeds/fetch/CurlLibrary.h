// libcurl, loaded when a run first needs it rather than at start: its library and the two dozen it
// brings (TLS, Kerberos, LDAP, ...) cost a run of file feeds, or --version, two thirds of its start-up.
// The program calls curl_* as declared in <curl/curl.h>; CurlLibrary.cpp defines each of them to
// load libcurl.so.4 once and call its own.
#pragma once

#include <string>

namespace nd::feeds {

// Loads libcurl once: empty when it is there, else why it could not be loaded.
const std::string& CurlLoadProblem();

}  // namespace nd::feeds
