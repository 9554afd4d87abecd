// The credential store against a real Secret Service (gnome-keyring on a private bus, run by
// with_keyring.sh) and its in-memory fall-back when no Secret Service can be reached.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <libsecret/secret.h>

#include "shell/services/credentials.hpp"

using shell::services::SecretCredentials;
namespace fs = std::filesystem;

namespace {

const std::string kToken = "tok-\"quoted\"-ünïcode-5f0c2a9e7d";

// Whether any file under $HOME holds `needle`.
bool some_file_holds(const std::string& needle) {
  const char* home = std::getenv("HOME");
  if (!home) return false;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec || !it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    if (ss.str().find(needle) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(CredentialsKeyring, StoreLookUpReplaceAndRemove) {
  SecretCredentials c("com.vantiro.app", "Vantiro");
  c.connect();  // ahead of the calls: finds and stores nothing
  const std::string key = "session-127-0-0-1-8787.json/deviceToken";
  ASSERT_TRUE(c.remove(key));
  EXPECT_EQ(c.get(key).value(), std::nullopt);
  ASSERT_TRUE(c.set(key, kToken));
  ASSERT_TRUE(c.set("session-127-0-0-1-8787.json/cachedAccessToken", "access"));
  EXPECT_EQ(c.get(key).value(), kToken);
  ASSERT_FALSE(c.in_memory()) << "the Secret Service should have answered";

  // Another client (another process's view) finds it in the keyring.
  SecretCredentials other("com.vantiro.app", "Vantiro");
  EXPECT_EQ(other.get(key).value(), kToken);
  SecretCredentials other_app("com.example.other", "Other");
  EXPECT_EQ(other_app.get(key).value(), std::nullopt);

  ASSERT_TRUE(c.set(key, "replaced"));
  EXPECT_EQ(other.get(key).value(), "replaced");
  EXPECT_EQ(c.get("session-127-0-0-1-8787.json/cachedAccessToken").value(), "access");
  ASSERT_TRUE(c.remove(key));
  EXPECT_EQ(other.get(key).value(), std::nullopt);
  EXPECT_FALSE(some_file_holds(kToken));
}

TEST(CredentialsFallback, KeptInMemoryAndSaidOnce) {
  testing::internal::CaptureStderr();
  SecretCredentials c("com.vantiro.app", "Vantiro");
  c.connect();  // the calls decide on the fall-back, and say so once
  EXPECT_FALSE(c.in_memory());
  EXPECT_EQ(c.get("k").value(), std::nullopt);
  ASSERT_TRUE(c.set("k", kToken));
  EXPECT_EQ(c.get("k").value(), kToken);
  ASSERT_TRUE(c.set("k2", "two"));
  ASSERT_TRUE(c.remove("k"));
  EXPECT_EQ(c.get("k").value(), std::nullopt);
  EXPECT_EQ(c.get("k2").value(), "two");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(c.in_memory());
  EXPECT_EQ(log, "[credentials] no secret service: tokens are kept in memory only\n");
  EXPECT_FALSE(some_file_holds(kToken));
}

// Only an unreachable service switches to memory; a service that answers with an error (a
// locked keyring, a dismissed prompt) hands that error to the caller instead, so the tokens kept
// there are neither hidden nor left behind at sign-out.
TEST(CredentialsFallback, OnlyAnUnreachableServiceMeansMemory) {
  struct Case {
    GQuark domain;
    int code;
    bool unreachable;
  };
  const Case cases[] = {
      {G_IO_ERROR, G_IO_ERROR_FAILED, true},  // "Cannot autolaunch D-Bus without X11 $DISPLAY"
      {G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, true},
      {G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER, true},
      {G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_CHILD_EXITED, true},
      {G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, false},  // e.g. no login collection
      {G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, false},
      {SECRET_ERROR, SECRET_ERROR_IS_LOCKED, false},
      {g_quark_from_static_string("other-quark"), 1, false},
  };
  for (const auto& c : cases) {
    GError* e = g_error_new_literal(c.domain, c.code, "x");
    EXPECT_EQ(shell::services::secret_service_unreachable(e), c.unreachable)
        << g_quark_to_string(c.domain) << " " << c.code;
    g_error_free(e);
  }
}
