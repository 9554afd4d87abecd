// A small program on the single-instance claim, for the two-process tests:
//   instance_probe <dir> <args...>
// The first one prints "PRIMARY" and then one line "HANDOVER <json>" per later launch, and
// ends after a hand-over whose arguments hold "--quit". A later one hands over and exits 0.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include <nlohmann/json.hpp>

#include "shell/services/single_instance.hpp"

using shell::services::Handover;
using shell::services::InstanceClaim;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::vector<std::string> args(argv + 2, argv + argc);
  std::mutex mu;
  std::condition_variable cv;
  bool quit = false;
  auto claim = InstanceClaim::claim(argv[1], "com.vantiro.test", [&](Handover h) {
    std::printf("HANDOVER %s\n", nlohmann::json{{"args", h.args}, {"cwd", h.cwd}}.dump().c_str());
    std::fflush(stdout);
    for (const auto& a : h.args)
      if (a == "--quit") {
        std::lock_guard lock(mu);
        quit = true;
        cv.notify_all();
      }
  });
  if (!claim) {
    std::fprintf(stderr, "claim failed: %s\n", claim.error().c_str());
    return 3;
  }
  if (claim.value().primary) {
    std::printf("PRIMARY\n");
    std::fflush(stdout);
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return quit; });
    return 0;
  }
  char cwd[4096] = "";
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  auto r = shell::services::hand_over(claim.value().socket, Handover{args, cwd});
  if (!r) {
    std::fprintf(stderr, "hand-over failed: %s\n", r.error().c_str());
    return 1;
  }
  return 0;
}
