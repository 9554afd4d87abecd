#pragma once
// Header list of an outgoing request. A value that is not a valid header value is not sent:
// the list records the error, and sending the request fails with it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantiro::http {

class RequestHeaders {
 public:
  void add(std::string_view name, std::string_view value);
  const std::vector<std::string>& lines() const { return lines_; }
  // The request-building error, when a header was refused.
  const std::optional<std::string>& error() const { return error_; }

 private:
  std::vector<std::string> lines_;
  std::optional<std::string> error_;
};

// Adds "Authorization: Bearer <token>".
void add_bearer_header(RequestHeaders& headers, std::string_view token);

// Standard reason phrase of an HTTP status code; "<unknown status code>" for others.
std::string_view reason_phrase(long code);

}  // namespace vantiro::http
