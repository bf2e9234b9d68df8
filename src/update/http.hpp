// The updater's HTTP: libcurl, https only (plain http to a loopback host as
// well in builds with the update test hooks), redirects followed.
#pragma once

#include "updater.hpp"

namespace updater {

HttpGet curl_http_get();

}  // namespace updater
