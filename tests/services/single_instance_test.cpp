// The single-instance hand-over between real processes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

#include <nlohmann/json.hpp>

#include "process_helpers.hpp"
#include "test_dirs.hpp"

using vantiro_test::Child;
using vantiro_test::TempDir;

namespace {

// Program that every Child in these tests runs; it is always the first element of the argument
// list, followed by the data directory.
const std::string kProbe = INSTANCE_PROBE;

// Reads one line of the primary's output and parses what follows the nine characters of "HANDOVER
// " as JSON. Without a line, or with another prefix, it gives a JSON null, so the caller's
// comparison fails instead of the parse throwing.
nlohmann::json handover(Child& primary) {
  auto l = primary.line();
  if (!l || l->rfind("HANDOVER ", 0) != 0) return nullptr;
  return nlohmann::json::parse(l->substr(9));
}

}  // namespace

TEST(SingleInstance, LaterLaunchHandsOverItsArgumentsAndEnds) {
  TempDir dir;
  Child first({kProbe, dir.path().string(), "--hidden"});
  // Waiting for this line fixes the order: without it the second process could win the race and
  // become the primary itself.
  ASSERT_EQ(first.line(), "PRIMARY");

  const auto started = std::chrono::steady_clock::now();
  Child second({kProbe, dir.path().string(), "vantiro://live/abc?tab=summary", "--flag"}, "/usr");
  EXPECT_EQ(second.wait(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  // Only what follows the data directory is handed over, and "cwd" is the later launch's
  // directory, not the primary's.
  EXPECT_EQ(handover(first), (nlohmann::json{{"args", {"vantiro://live/abc?tab=summary", "--flag"}}, {"cwd", "/usr"}}));

  Child third({kProbe, dir.path().string(), "--quit"});
  EXPECT_EQ(third.wait(), 0);
  EXPECT_EQ(handover(first)["args"], nlohmann::json({"--quit"}));
  EXPECT_EQ(first.wait(), 0);
}

TEST(SingleInstance, DeadInstanceIsTakenOver) {
  TempDir dir;
  {
    Child first({kProbe, dir.path().string()});
    ASSERT_EQ(first.line(), "PRIMARY");
    first.signal(SIGKILL);  // leaves its socket behind
    // Death by a signal is reported as 128 plus its number, here 128 + 9 = 137.
    EXPECT_EQ(first.wait(), 128 + SIGKILL);
  }
  ASSERT_TRUE(std::filesystem::exists(dir / "com.vantiro.test.sock"));
  Child next({kProbe, dir.path().string()});
  ASSERT_EQ(next.line(), "PRIMARY");
  Child later({kProbe, dir.path().string(), "--quit"});
  EXPECT_EQ(later.wait(), 0);
  EXPECT_EQ(handover(next)["args"], nlohmann::json({"--quit"}));
  EXPECT_EQ(next.wait(), 0);
}

TEST(SingleInstance, StaleSocketWithoutLockIsTakenOver) {
  TempDir dir;
  // A socket file that nobody listens on.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = (dir / "com.vantiro.test.sock").string();
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Closing a bound Unix socket does not remove its file, so the path stays with nobody behind it.
  close(fd);

  Child first({kProbe, dir.path().string()});
  ASSERT_EQ(first.line(), "PRIMARY");
  Child second({kProbe, dir.path().string(), "--quit"});
  EXPECT_EQ(second.wait(), 0);
  EXPECT_EQ(first.wait(), 0);
}
