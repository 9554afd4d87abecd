/*
 * Pins down which commands each window may call, as built by build_permissions, and which URLs the
 * opener lets through. The first test looks at the table as a whole, the second looks up single
 * commands by window label, and the third tries URLs. Counts and cases support each other: a count
 * notices a grant that no case names, while a case tells which window gained or lost it. No app is
 * started, and each test builds its own table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "config/permissions.hpp"

using vantiro::config::build_permissions;

namespace {

// A grant that lists both windows is counted for each label, so the figures for the two windows
// add up to more than the table holds.
size_t granted_to(const shell::Permissions& p, const std::string& label) {
  return std::count_if(p.grants.begin(), p.grants.end(), [&](const shell::Grant& g) {
    return std::find(g.windows.begin(), g.windows.end(), label) != g.windows.end();
  });
}

}  // namespace

TEST(GrantTable, CountsPerWindowAndOrder) {
  const auto p = build_permissions();
  // 140 commands of the table plus the three of the credential store.
  EXPECT_EQ(p.grants.size(), 143u);
  EXPECT_EQ(granted_to(p, "main"), 134u + 3u);
  EXPECT_EQ(granted_to(p, "widget"), 116u + 3u);
  // The figures have to fit together: 137 for main plus 119 for widget, less the 113 shared ones,
  // gives the 143 of the whole table. A command added for one window changes two of the numbers,
  // one added for both changes all four.
  size_t both = std::count_if(p.grants.begin(), p.grants.end(), [](const shell::Grant& g) { return g.windows.size() == 2; });
  EXPECT_EQ(both, 110u + 3u);

  std::set<std::string> seen;
  for (size_t i = 0; i < p.grants.size(); ++i) {
    const auto& g = p.grants[i];
    // insert() reports false for a command already seen, so a duplicate is named even where the
    // order is broken as well.
    EXPECT_TRUE(seen.insert(g.command).second) << g.command;
    if (i > 0) {
      EXPECT_LT(p.grants[i - 1].command, g.command);
    }
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(g.command.rfind("plugin:", 0), 0u) << g.command;
    ASSERT_FALSE(g.windows.empty());
    if (g.windows.size() == 2) {
      EXPECT_EQ(g.windows, (std::vector<std::string>{"main", "widget"})) << g.command;
    }
  }
}

TEST(GrantTable, WhoMayDoWhat) {
  const auto p = build_permissions();
  struct Case {
    const char* command;
    bool main, widget;
  } cases[] = {
      {"plugin:window|set_position", false, true},
      {"plugin:window|hide", false, true},
      {"plugin:window|close", false, true},
      {"plugin:window|set_min_size", false, true},
      {"plugin:window|set_max_size", false, true},
      {"plugin:window|start_resize_dragging", false, true},
      {"plugin:window|set_content_protected", true, false},
      {"plugin:window|set_resizable", true, false},
      {"plugin:window|set_size", true, true},
      {"plugin:window|inner_size", true, true},
      {"plugin:window|start_dragging", true, true},
      {"plugin:window|show", false, false},
      {"plugin:window|set_focus", false, false},
      {"plugin:window|unminimize", false, false},
      {"plugin:window|minimize", false, false},
      {"plugin:notification|notify", true, false},
      {"plugin:notification|is_permission_granted", true, false},
      {"plugin:notification|request_permission", true, false},
      {"plugin:updater|check", true, false},
      {"plugin:updater|install", true, false},
      {"plugin:process|restart", true, false},
      {"plugin:process|exit", false, false},
      {"plugin:opener|open_url", true, true},
      {"plugin:opener|reveal_item_in_dir", true, false},
      {"plugin:store|load", true, true},
      {"plugin:store|save", true, true},
      {"plugin:event|listen", true, true},
      {"plugin:event|emit", true, true},
      {"plugin:app|version", true, true},
      {"plugin:app|shell_version", true, true},
      {"plugin:resources|close", true, true},
      {"plugin:webview|internal_toggle_devtools", true, true},
      {"plugin:webview|create_webview_window", false, false},
      {"plugin:credentials|get", true, true},
      {"plugin:credentials|set", true, true},
      {"plugin:credentials|delete", true, true},
      {"plugin:autostart|enable", false, false},
      {"plugin:deep-link|get_current", false, false},
      {"plugin:single-instance|anything", false, false},
      // exact key and label only
      {"plugin:window|Set_Position", false, false},
      {"plugin:window|set_position ", false, false},
      {"window|set_position", false, false},
      {"sse_connect", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(p.granted(c.command, "main"), c.main) << c.command;
    EXPECT_EQ(p.granted(c.command, "widget"), c.widget) << c.command;
    // Labels are compared exactly: even a command open to both windows is refused to "Main" and to
    // an empty label.
    EXPECT_FALSE(p.granted(c.command, "Main")) << c.command;
    EXPECT_FALSE(p.granted(c.command, "")) << c.command;
  }
}

// The URL is matched as written, without trimming or folding case, so HTTPS in capitals and a
// leading space are both refused.
TEST(GrantTable, OpenerScope) {
  const auto p = build_permissions();
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://app.vantiro.com/recordings/1", true},
      {"http://127.0.0.1:8787/x?y=1#z", true},
      {"mailto:someone@example.com", true},
      {"tel:+4912345", true},
      {"file:///etc/passwd", false},
      {"vantiro://live/abc", false},
      {"javascript:alert(1)", false},
      {"HTTPS://app.vantiro.com", false},
      {" https://app.vantiro.com", false},
      {"ftp://example.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(p.opener_allows(c.url), c.allowed) << c.url;
}
