#pragma once
// XDG desktop entries: the login item (autostart) and the URL-scheme handler.
#include <filesystem>
#include <string>
#include <vector>

#include "shell/services.hpp"

namespace shell::services {

// The Exec value for `argv`, quoted and escaped as desktop entries want it.
Result<std::string> desktop_exec(const std::vector<std::string>& argv);

// $XDG_CONFIG_HOME/autostart/<identifier>.desktop starting `executable` with `args`.
class XdgLoginItem final : public LoginItem {
 public:
  XdgLoginItem(std::string identifier, std::string name, std::string executable, std::vector<std::string> args);
  std::filesystem::path file() const;
  Result<void> enable() override;  // writes the entry anew every time
  Result<void> disable() override;
  Result<bool> is_enabled() override;

 private:
  std::string identifier_, name_, executable_;
  std::vector<std::string> args_;
};

// Writes $XDG_DATA_HOME/applications/<identifier>.desktop (Exec=<executable> %u, one
// x-scheme-handler per scheme) when it is missing or differs, and makes it the default handler
// of each scheme in $XDG_CONFIG_HOME/mimeapps.list.
Result<void> register_url_handler(const std::string& identifier, const std::string& name,
                                  const std::string& executable, const std::vector<std::string>& schemes);

}  // namespace shell::services
