// The process entry: start-up on the GTK backend with the compiled-in page.
#include <string>
#include <vector>

#include "config/assets.hpp"
#include "lib/startup.hpp"

int main(int argc, char** argv) {
  std::unique_ptr<shell::Builder> builder = shell::make_gtk_builder();
  return vantiro::run(*builder, vantiro::config::embedded_assets(), std::vector<std::string>(argv, argv + argc));
}
