// Reading a multipart/form-data body (RFC 7578) as the stand-in receives an
// upload. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_service/fake_server.hpp"

namespace fake_service::multipart {

struct Part {
  std::string name;                     // the form field name
  std::optional<std::string> filename;  // the part's file name, when it has one
  std::string content_type;             // its Content-Type, "text/plain" when it has none
  Headers headers;
  std::string content;
};

// The boundary parameter of a multipart/form-data Content-Type, or nullopt.
std::optional<std::string> boundary_of(std::string_view content_type);

// The parts of the body; nullopt when the body is not a well-formed multipart body.
std::optional<std::vector<Part>> parse(std::string_view body, std::string_view boundary);

}  // namespace fake_service::multipart
