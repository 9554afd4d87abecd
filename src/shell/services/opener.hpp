#pragma once
// Opening a URL in the user's default browser. The environment variable BROWSER, when set,
// names the program used instead (given the URL as its one argument); tests rely on it.
#include "shell/services.hpp"

namespace shell::services {

class SystemOpener final : public Opener {
 public:
  Result<void> open_url(const std::string& url) override;
};

}  // namespace shell::services
