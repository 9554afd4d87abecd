// The tests' notification server as a process, for the end-to-end cases: owns
// org.freedesktop.Notifications on the session bus, prints "READY", then one line
// "NOTIFY {json}" per notification shown. Lines on standard input answer them:
// "action <id> <key>" (a body click is the key "default") and "close <id> <reason>".
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/notification/fake_notification_server.hpp"

int main() {
  std::mutex out;
  vantiro::testing::FakeNotificationServer server([&](const auto& shown) {
    nlohmann::json line = {{"id", shown.id}, {"app", shown.app_name}, {"summary", shown.summary},
                           {"body", shown.body}, {"actions", shown.actions}};
    std::lock_guard lock(out);
    std::printf("NOTIFY %s\n", line.dump().c_str());
    std::fflush(stdout);
  });
  if (!server.owns_name()) {
    std::fprintf(stderr, "fake_notifd: could not own org.freedesktop.Notifications\n");
    return 1;
  }
  {
    std::lock_guard lock(out);
    std::printf("READY\n");
    std::fflush(stdout);
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string verb;
    uint32_t id = 0;
    in >> verb >> id;
    if (verb == "action") {
      std::string key;
      in >> key;
      server.invoke_action(id, key);
    } else if (verb == "close") {
      uint32_t reason = 2;
      in >> reason;
      server.close(id, reason);
    }
  }
  return 0;
}
