/*
 * Checks the desktop files written for start at login and for URL schemes, comparing the written
 * entries as whole text so that a changed key or order shows up. A test that touches the disk
 * makes a TempDir and hands it to use_xdg_dirs before calling the services, so the expected paths
 * under config and share lie inside that directory. Foreign edits and broken states are then
 * planted with write_text, and the result is read back with read_text. The quoting of the Exec
 * line is tested apart from the disk, through desktop_exec alone.
 */
#include <gtest/gtest.h>

#include "shell/services/desktop_entry.hpp"
#include "test_dirs.hpp"

using shell::services::desktop_exec;
using shell::services::register_url_handler;
using shell::services::XdgLoginItem;
using vantiro_test::read_text;
using vantiro_test::TempDir;
using vantiro_test::write_text;
namespace fs = std::filesystem;

// Two layers of escaping meet here: the quoting of an argument within Exec, then the doubling of
// backslashes in a desktop file string. The quote in /opt/a"b/v gets one backslash from the first
// and a second from the other; a lone backslash ends as four. A percent sign is doubled because a
// single one starts a field code.
TEST(DesktopEntry, ExecQuotesWhatTheFormatReserves) {
  struct Case {
    std::vector<std::string> argv;
    std::string exec;
  } cases[] = {
      {{"/usr/bin/vantiro", "--hidden"}, "/usr/bin/vantiro --hidden"},
      {{"/opt/My App/vantiro"}, "\"/opt/My App/vantiro\""},
      {{"/opt/a\"b/v"}, "\"/opt/a\\\\\"b/v\""},
      {{"/opt/$HOME/v"}, "\"/opt/\\\\$HOME/v\""},
      {{"/opt/100%/v"}, "/opt/100%%/v"},
      {{"/opt/back\\slash/v"}, "\"/opt/back\\\\\\\\slash/v\""},
  };
  for (const auto& c : cases) {
    auto r = desktop_exec(c.argv);
    ASSERT_TRUE(r) << c.argv[0];
    EXPECT_EQ(r.value(), c.exec) << c.argv[0];
  }
  // A line feed would end the Exec line early, so it is an error and not something to quote.
  EXPECT_FALSE(desktop_exec({"/opt/a\nb"}));
}

TEST(DesktopEntry, LoginItemIsWrittenAtEveryEnable) {
  TempDir dir;
  vantiro_test::use_xdg_dirs(dir);
  XdgLoginItem item("com.vantiro.app", "Vantiro", "/opt/vantiro/bin/vantiro", {"--hidden"});
  const fs::path file = dir / "config/autostart/com.vantiro.app.desktop";
  EXPECT_EQ(item.file(), file);
  EXPECT_FALSE(item.is_enabled().value());
  ASSERT_TRUE(item.enable());
  const std::string expected =
      "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Vantiro\nExec=/opt/vantiro/bin/vantiro --hidden\n"
      "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
  EXPECT_EQ(read_text(file), expected);
  EXPECT_TRUE(item.is_enabled().value());

  // Hidden=true tells a desktop to ignore the entry, so finding some file in place must not be
  // enough for enable().
  write_text(file, "[Desktop Entry]\nHidden=true\n");  // edited by someone else
  ASSERT_TRUE(item.enable());
  EXPECT_EQ(read_text(file), expected);

  ASSERT_TRUE(item.disable());
  EXPECT_FALSE(item.is_enabled().value());
  EXPECT_TRUE(item.disable());  // already gone
}

TEST(DesktopEntry, LoginItemFailureNamesThePath) {
  TempDir dir;
  vantiro_test::use_xdg_dirs(dir);
  // A plain file where the directory should be makes enable() fail even for root, which a
  // read-only directory would not.
  write_text(dir / "config/autostart", "not a directory");
  XdgLoginItem item("com.vantiro.app", "Vantiro", "/opt/vantiro/bin/vantiro", {"--hidden"});
  auto r = item.enable();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find((dir / "config/autostart").string()), std::string::npos) << r.error();
}

TEST(DesktopEntry, UrlHandlerEntryAndDefaultKeepOtherAssociations) {
  TempDir dir;
  vantiro_test::use_xdg_dirs(dir);
  write_text(dir / "config/mimeapps.list",
             "# mine\n[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/vantiro=other.desktop\n");
  ASSERT_TRUE(register_url_handler("com.vantiro.app", "Vantiro", "/opt/vantiro/bin/vantiro", {"vantiro"}));

  EXPECT_EQ(read_text(dir / "share/applications/com.vantiro.app.desktop"),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Vantiro\nExec=/opt/vantiro/bin/vantiro %u\n"
            "Terminal=false\nMimeType=x-scheme-handler/vantiro;\n");
  const std::string list = read_text(dir / "config/mimeapps.list");
  EXPECT_NE(list.find("# mine"), std::string::npos) << list;
  EXPECT_NE(list.find("text/html=firefox.desktop"), std::string::npos) << list;
  EXPECT_NE(list.find("x-scheme-handler/vantiro=com.vantiro.app.desktop\n"), std::string::npos) << list;
  EXPECT_NE(list.find("[Added Associations]\nx-scheme-handler/vantiro=com.vantiro.app.desktop;"), std::string::npos)
      << list;

  // Registered already: nothing is rewritten.
  const auto before = fs::last_write_time(dir / "config/mimeapps.list");
  ASSERT_TRUE(register_url_handler("com.vantiro.app", "Vantiro", "/opt/vantiro/bin/vantiro", {"vantiro"}));
  // Equal text alone would not prove this, as rewriting the same content still moves the
  // modification time.
  EXPECT_EQ(fs::last_write_time(dir / "config/mimeapps.list"), before);
  EXPECT_EQ(read_text(dir / "config/mimeapps.list"), list);
}

TEST(DesktopEntry, UnparsableMimeappsListIsLeftAlone) {
  TempDir dir;
  vantiro_test::use_xdg_dirs(dir);
  write_text(dir / "config/mimeapps.list", "garbage without a group\n");
  auto r = register_url_handler("com.vantiro.app", "Vantiro", "/opt/vantiro/bin/vantiro", {"vantiro"});
  EXPECT_FALSE(r);
  EXPECT_EQ(read_text(dir / "config/mimeapps.list"), "garbage without a group\n");
}
