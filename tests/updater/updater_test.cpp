// The self-update service's parts: signatures, version order, package entries and unpacking,
// the swap of the installed tree, resumable downloads, and the page commands end to end on the
// testing backend against a local feed.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <tuple>

#include "config/app_config.hpp"
#include "shell/context.hpp"
#include "shell/services.hpp"
#include "shell/services/updater/download.hpp"
#include "shell/services/updater/feed.hpp"
#include "shell/services/updater/install_tree.hpp"
#include "shell/services/updater/package.hpp"
#include "shell/services/updater/signature.hpp"
#include "shell/services/updater/version.hpp"
#include "shell/testing/testing.hpp"
#include "../services/test_dirs.hpp"
#include "http_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace shell::services::updater;
using vantiro_test::read_text;
using vantiro_test::TempDir;
using vantiro_test::write_text;

const std::string kDevKeyDir = std::string(SOURCE_DIR) + "/tools/dev-keys/";

std::string dev_pubkey() { return read_text(kDevKeyDir + "update-dev.pub.b64"); }

// Signs `file` with the development key through the minisign tool; answers the signature text.
std::string sign(const fs::path& file, const std::string& trusted) {
  // The command runs through the shell, so the single quotes keep the tab in the trusted comment
  // inside one argument. Neither the path nor the comment may contain a single quote. With stdin
  // at /dev/null a prompt cannot hang the test.
  std::string cmd = "minisign -S -W -s '" + kDevKeyDir + "update-dev.minisign.key' -x '" + file.string() +
                    ".minisig' -t '" + trusted + "' -m '" + file.string() + "' </dev/null >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return read_text(file.string() + ".minisig");
}

struct TarEntry {
  std::string path;
  char type = 'f';  // f file, d dir, l symlink, h hard link, p fifo
  // The content for 'f', the link target for 'l' and 'h'; ignored for the other types.
  std::string body_or_target;
  int mode = 0644;
};

// Writes paths and link targets as given, without checking them, so the tests can build archives
// that the unpacker must refuse. A failed ASSERT here returns from this function only; the calling
// test carries on.
void make_tar(const fs::path& out, const std::vector<TarEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  ASSERT_EQ(archive_write_open_filename(a, out.c_str()), ARCHIVE_OK);
  for (const auto& e : entries) {
    archive_entry* ae = archive_entry_new();
    archive_entry_set_pathname(ae, e.path.c_str());
    archive_entry_set_perm(ae, e.mode);
    switch (e.type) {
      case 'd': archive_entry_set_filetype(ae, AE_IFDIR); break;
      case 'l': archive_entry_set_filetype(ae, AE_IFLNK); archive_entry_set_symlink(ae, e.body_or_target.c_str()); break;
      // In libarchive a hard link is a regular entry that names its target, so it gets no size and
      // no data of its own.
      case 'h': archive_entry_set_filetype(ae, AE_IFREG); archive_entry_set_hardlink(ae, e.body_or_target.c_str()); break;
      case 'p': archive_entry_set_filetype(ae, AE_IFIFO); break;
      default: archive_entry_set_filetype(ae, AE_IFREG); archive_entry_set_size(ae, la_int64_t(e.body_or_target.size()));
    }
    archive_write_header(a, ae);
    if (e.type == 'f') archive_write_data(a, e.body_or_target.data(), e.body_or_target.size());
    archive_entry_free(ae);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// A release tree of `version`: bin/vantiro prints the version.
void make_release(const fs::path& out, const std::string& version) {
  // The script needs 0755, since a package whose bin/vantiro is not executable is refused. The
  // share folders have no entries of their own, so unpacking has to create the parents of VERSION.
  make_tar(out, {{"./", 'd', "", 0755},
                 {"./bin/", 'd', "", 0755},
                 {"./bin/vantiro", 'f', "#!/bin/sh\necho " + version + "\n", 0755},
                 {"./share/doc/vantiro/VERSION", 'f', version + "\n"}});
}

// ------------------------------------------------------------------------- signatures

TEST(UpdateSignature, VerifiesMinisignFilesAndRefusesEveryAlteration) {
  TempDir dir;
  const fs::path file = dir / "vantiro-1.2.0-linux-x86_64.tar.gz";
  write_text(file, "package bytes");
  const std::string sig = sign(file, "file:vantiro-1.2.0-linux-x86_64.tar.gz\tversion:1.2.0");
  auto key = parse_public_key(dev_pubkey());
  ASSERT_TRUE(key) << key.error();

  // Another key with the same id, and another id altogether.
  PublicKey same_id_other_key = key.value();
  // Flipping a bit of the key leaves its id alone, so the id still matches and the failure has to
  // come from the signature check. Flipping a bit of the id instead must give the separate
  // "another key" error.
  same_id_other_key.key[0] ^= 1;
  PublicKey other_id = key.value();
  other_id.key_id[0] ^= 1;

  auto replace_line = [&](int n, const std::string& line) {
    std::vector<std::string> lines;
    std::stringstream ss(sig);
    for (std::string l; std::getline(ss, l);) lines.push_back(l);
    lines[size_t(n)] = line;
    std::string out;
    for (auto& l : lines) out += l + "\n";
    return out;
  };
  std::string sig_lines[4];
  {
    std::stringstream ss(sig);
    for (auto& l : sig_lines) std::getline(ss, l);
  }

  struct Case {
    const char* what;
    PublicKey key;
    std::string signature;
    std::string data;
    std::string error;  // empty: verifies
  } cases[] = {
      {"good", key.value(), sig, "package bytes", ""},
      {"altered byte", key.value(), sig, "package bytez", "the update signature does not match the package"},
      {"truncated data", key.value(), sig, "package", "the update signature does not match the package"},
      {"wrong key, same id", same_id_other_key, sig, "package bytes", "the update signature does not match the package"},
      {"wrong key id", other_id, sig, "package bytes", "the update was signed with another key"},
      {"altered trusted comment", key.value(), replace_line(2, "trusted comment: file:x.tar.gz\tversion:9.9.9"),
       "package bytes", "the update signature's trusted comment was altered"},
      {"not a signature", key.value(), "hello", "package bytes", "the update signature is malformed"},
      {"bad base64", key.value(), replace_line(1, "@@@@"), "package bytes", "the update signature is malformed"},
      {"short signature", key.value(), replace_line(1, sig_lines[1].substr(0, 40)), "package bytes",
       "the update signature is malformed"},
  };
  // On success the result is the trusted comment without its "trusted comment: " prefix, and
  // trusted_fields splits it into named values. The later checks of file and version rest on this
  // text.
  for (const auto& c : cases) {
    auto r = verify_signature(c.key, c.signature, c.data);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.what << ": " << r.error();
      EXPECT_EQ(r.value(), "file:vantiro-1.2.0-linux-x86_64.tar.gz\tversion:1.2.0");
      EXPECT_EQ(trusted_fields(r.value())["version"], "1.2.0");
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error(), c.error) << c.what;
    }
  }
}

// The key is accepted both as one base64 string, the form used in the configuration, and as the
// plain text of the .pub file. Both must give the same key bytes.
TEST(UpdateSignature, PublicKeyForms) {
  auto b64 = parse_public_key(dev_pubkey());
  auto file = parse_public_key(read_text(kDevKeyDir + "update-dev.pub"));
  ASSERT_TRUE(b64 && file);
  EXPECT_EQ(b64.value().key, file.value().key);
  EXPECT_EQ(std::string(vantiro::config::update_pubkey()).size(), 152u);  // the configured form
  for (const char* bad : {"", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK" /* one line */})
    EXPECT_FALSE(parse_public_key(bad)) << bad;
}

// ------------------------------------------------------------------------- versions

TEST(UpdateVersion, OrderAndRefusals) {
  // A failed parse is recorded and replaced by an empty Version, so the test goes on to the other
  // pairs instead of reading a missing value.
  auto v = [](const char* t) {
    auto r = parse_version(t);
    EXPECT_TRUE(r) << t;
    return r.value_or(Version{});
  };
  // Ascending, each strictly above the one before.
  const char* ascending[] = {"0.8.3-alpha", "0.8.3-alpha.1", "0.8.3-alpha.beta", "0.8.3-beta", "0.8.3-beta.2",
                             "0.8.3-beta.11", "0.8.3-rc.1", "0.8.3", "0.8.4", "0.9.0", "0.10.0", "1.0.0", "10.0.0"};
  // Comparing neighbours is enough if the order is transitive. The list covers the semantic
  // version rules that a plain text comparison gets wrong: beta.2 is below beta.11, alpha.1 is
  // below alpha.beta because numbers rank under words, a pre-release is below its release, and
  // 0.9.0 is below 0.10.0.
  for (size_t i = 1; i < std::size(ascending); ++i)
    EXPECT_TRUE(newer_than(v(ascending[i]), v(ascending[i - 1]))) << ascending[i] << " > " << ascending[i - 1];
  // Build metadata after "+" takes no part in the order, so a rebuild of the same version is not
  // offered as an update.
  EXPECT_EQ(compare(v("1.2.3+build.5"), v("1.2.3")), std::strong_ordering::equal);
  EXPECT_FALSE(newer_than(v("0.8.3"), v("0.8.3")));

  // 99999999999999999 would fit in 64 bits, so the parser has to keep a lower limit than the
  // integer type does. Leading zeros are refused in the core numbers and in numeric pre-release
  // parts, as are empty parts and surrounding spaces.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3+",
                          "1.2.3-a..b", " 1.2.3", "1.2.3 ", "1.-2.3", "99999999999999999.0.0", "1.2.3-ä"})
    EXPECT_FALSE(parse_version(bad)) << bad;
  EXPECT_FALSE(parse_version(std::string(129, '1')));
}

// ------------------------------------------------------------------------- feed

TEST(UpdateFeed, OffersOnlyNewerVersionsAndRefusesBadFeeds) {
  const Version running = *parse_version("0.8.3");
  const std::string pkg = R"({"url": "https://u.example/d/vantiro-0.9.0-linux-x86_64.tar.gz?x=1", "signature": "sig"})";
  // The version is pasted in as raw JSON, so callers bring their own quotes; feed("9") yields a
  // number, which counts as having no version.
  auto feed = [&](const std::string& version, const std::string& extra = "") {
    return R"({"version": )" + version + R"(, "notes": "n", "date": "2026-12-16T10:00:00Z", "platforms": {"linux-x86_64": )" +
           pkg + "}" + extra + "}";
  };
  auto offer = read_feed(feed("\"0.9.0\""), running);
  ASSERT_TRUE(offer && offer.value());
  EXPECT_EQ(offer.value()->version.text, "0.9.0");
  // The name comes from the path of the url; the query "?x=1" is dropped.
  EXPECT_EQ(offer.value()->file_name, "vantiro-0.9.0-linux-x86_64.tar.gz");
  EXPECT_EQ(offer.value()->notes, "n");

  // The result has two levels: the outer one says the feed could be read, the inner one holds an
  // offer or nothing. An old version is a readable feed without an offer, not an error. 0.8.3-rc.1
  // belongs here because it ranks below 0.8.3.
  for (const char* same_or_older : {"\"0.8.3\"", "\"0.8.3-rc.1\"", "\"0.1.0\""}) {
    auto r = read_feed(feed(same_or_older), running);
    ASSERT_TRUE(r) << same_or_older;
    EXPECT_FALSE(r.value()) << same_or_older;
  }
  // Where a body has a valid version it is 1.0.0, above the running 0.8.3, so reading goes past
  // the version comparison to the part under test. The order of checks matters too: the last body
  // has both a numeric "notes" and an empty "platforms", and the notes error has to win.
  struct Bad {
    std::string body;
    std::string error;
  } bad[] = {
      {"<html>", "the update feed is not a JSON object"},
      {"[1]", "the update feed is not a JSON object"},
      {R"({"platforms": {}})", "the update feed has no version"},
      {feed("9"), "the update feed has no version"},
      {feed("\"latest\""), "the update feed's version is not a semantic version"},
      {feed("\"999999999999999999999.0.0\""), "the update feed's version is not a semantic version"},
      {R"({"version": "1.0.0"})", "the update feed has no platforms"},
      {R"({"version": "1.0.0", "platforms": {"darwin-aarch64": {}}})", "the update feed has no package for linux-x86_64"},
      {R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://a/b.tgz"}}})",
       "the update feed's package lacks its url or signature"},
      {R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "file:///etc/passwd", "signature": "s"}}})",
       "the update feed's package url is not an HTTP address"},
      {R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://host", "signature": "s"}}})",
       "the update feed's package url names no file"},
      {R"({"version": "1.0.0", "notes": 5, "platforms": {}})", "the update feed's notes is not text"},
  };
  // The messages are compared whole, so rewording one in the feed reader means changing the table
  // as well.
  for (const auto& b : bad) {
    auto r = read_feed(b.body, running);
    ASSERT_FALSE(r) << b.body;
    EXPECT_EQ(r.error(), b.error) << b.body;
  }
}

// ------------------------------------------------------------------------- package entries

TEST(UpdatePackage, EntryChecks) {
  using T = EntryType;
  // The expected path is a pointer because the empty string is a valid answer: "./" as a directory
  // normalises to "", the root of the tree, while null stands for a refusal.
  struct Case {
    Entry entry;
    const char* normalised;  // null: refused
  } cases[] = {
      {{"bin/vantiro", T::File, ""}, "bin/vantiro"},
      {{"./bin/vantiro", T::File, ""}, "bin/vantiro"},
      {{"./", T::Directory, ""}, ""},
      {{"a//b/./c", T::File, ""}, "a/b/c"},
      {{"lib/libx.so", T::Symlink, "libx.so.1"}, "lib/libx.so"},
      {{"lib/sub/link", T::Symlink, "../libx.so.1"}, "lib/sub/link"},
      {{"/etc/passwd", T::File, ""}, nullptr},
      {{"../outside", T::File, ""}, nullptr},
      {{"bin/../../outside", T::File, ""}, nullptr},
      {{"bin/..", T::Directory, ""}, nullptr},
      {{"", T::File, ""}, nullptr},
      {{".", T::File, ""}, nullptr},
      {{"lib/up", T::Symlink, "../../x"}, nullptr},
      {{"top", T::Symlink, ".."}, nullptr},
      {{"abs", T::Symlink, "/usr/bin/sh"}, nullptr},
      {{"empty", T::Symlink, ""}, nullptr},
      {{"bin/hard", T::Hardlink, "bin/vantiro"}, nullptr},
      {{"dev/fifo", T::Other, ""}, nullptr},
  };
  // A link target is resolved from the folder that holds the link. "../libx.so.1" in lib/sub lands
  // on lib/libx.so.1 and passes, while "../../x" in lib climbs one level above the root and is
  // refused. "bin/.." is refused although it would only lead back to the root.
  for (const auto& c : cases) {
    auto r = check_entry(c.entry);
    if (c.normalised) {
      ASSERT_TRUE(r) << c.entry.path << ": " << r.error();
      EXPECT_EQ(r.value(), c.normalised) << c.entry.path;
    } else {
      EXPECT_FALSE(r) << c.entry.path << " -> " << c.entry.link_target;
    }
  }
}

TEST(UpdatePackage, UnpacksAGoodTreeAndRefusesHostileOnesLeavingNothing) {
  TempDir dir;
  const fs::path good = dir / "good.tar.gz";
  make_release(good, "1.0.0");
  ASSERT_TRUE(unpack_package(good, dir / "out", "bin/vantiro"));
  EXPECT_EQ(read_text(dir / "out/share/doc/vantiro/VERSION"), "1.0.0\n");
  // The mode must survive unpacking, or the installed program could not be started.
  EXPECT_TRUE(fs::status(dir / "out/bin/vantiro").permissions() == (fs::perms(0755)));

  const std::string exe = "#!/bin/sh\n";
  // Except in the last two cases, a valid bin/vantiro comes first. The refusal then cannot be
  // blamed on a missing executable, and the bad entry turns up when there may already be unpacked
  // files to clear away.
  struct Case {
    const char* what;
    std::vector<TarEntry> entries;
    std::string error_part;
  } cases[] = {
      {"absolute path", {{"bin/vantiro", 'f', exe, 0755}, {"/tmp/evil", 'f', "x"}}, "absolute path"},
      {"dot-dot", {{"bin/vantiro", 'f', exe, 0755}, {"bin/../../evil", 'f', "x"}}, "leaves its folder"},
      {"link out", {{"bin/vantiro", 'f', exe, 0755}, {"escape", 'l', "../../.."}}, "points out"},
      {"write through an inner link", {{"bin/vantiro", 'f', exe, 0755}, {"l", 'l', "bin"}, {"l/x", 'f', "x"}},
       "through a link"},
      {"hard link", {{"bin/vantiro", 'f', exe, 0755}, {"bin/copy", 'h', "bin/vantiro"}}, "hard link"},
      {"fifo", {{"bin/vantiro", 'f', exe, 0755}, {"fifo", 'p', ""}}, "special file"},
      {"repeated file", {{"bin/vantiro", 'f', exe, 0755}, {"bin/vantiro", 'f', exe, 0755}}, "repeats"},
      {"no executable", {{"share/readme", 'f', "x"}}, "has no bin/vantiro"},
      {"executable not executable", {{"bin/vantiro", 'f', exe, 0644}}, "has no bin/vantiro"},
  };
  for (const auto& c : cases) {
    const fs::path tar = dir / "hostile.tar.gz";
    make_tar(tar, c.entries);
    const fs::path out = dir / "hostile-out";
    // All cases share one output path, so something left behind by one would also disturb the
    // next.
    auto r = unpack_package(tar, out, "bin/vantiro");
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.what << ": " << r.error();
    // symlink_status does not follow links, so even a dangling link left at the output path would
    // be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(out))) << c.what;
  }
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "evil"));

  // Not a tarball, cut short, and over the size limit.
  write_text(dir / "text.tar.gz", "just some text, not an archive");
  EXPECT_FALSE(unpack_package(dir / "text.tar.gz", dir / "o1", "bin/vantiro"));
  std::string bytes = read_text(good);
  // Half of the gzip stream still begins like a real archive, so the error appears only while
  // reading on.
  write_text(dir / "cut.tar.gz", bytes.substr(0, bytes.size() / 2));
  EXPECT_FALSE(unpack_package(dir / "cut.tar.gz", dir / "o2", "bin/vantiro"));
  // This package unpacked without trouble above under the default limits. Its files hold just 27
  // bytes, 21 of script and 6 of VERSION, so only very low limits can refuse it.
  auto big = unpack_package(good, dir / "o3", "bin/vantiro", UnpackLimits{8, 100});
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "the update package is too large");
  for (auto o : {"o1", "o2", "o3"}) EXPECT_FALSE(fs::exists(dir / o)) << o;
}

// ------------------------------------------------------------------------- the installed tree

TEST(UpdateInstallTree, SwapsCurrentKeepsPreviousAndPrunesOlderTrees) {
  TempDir dir;
  const fs::path root = dir / "vantiro";
  fs::create_directories(root);
  auto pkg = [&](const std::string& v) {
    fs::path p = dir / ("p-" + v + ".tar.gz");
    make_release(p, v);
    return p;
  };
  // Version 1.0.0 as the first install (the release command's layout).
  ASSERT_TRUE(install_version(root, pkg("1.0.0"), "1.0.0", "vantiro"));
  // The link holds the bare folder name, not an absolute path, so it resolves next to itself
  // inside the root.
  EXPECT_EQ(fs::read_symlink(root / "current"), "1.0.0");
  // After a first install there is nothing to go back to. The check does not follow links, so a
  // dangling "previous" would fail it too.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "previous")));
  // The root is found from a path through the version folder as well as through the "current"
  // link, because a process may have been started either way.
  EXPECT_EQ(find_install_root(root / "1.0.0/bin/vantiro"), root);
  EXPECT_EQ(find_install_root(root / "current/bin/vantiro"), root);
  EXPECT_FALSE(find_install_root(dir / "elsewhere/bin/vantiro"));

  ASSERT_TRUE(install_version(root, pkg("1.1.0"), "1.1.0", "vantiro"));
  EXPECT_EQ(fs::read_symlink(root / "current"), "1.1.0");
  EXPECT_EQ(fs::read_symlink(root / "previous"), "1.0.0");
  EXPECT_EQ(read_text(root / "current/share/doc/vantiro/VERSION"), "1.1.0\n");
  EXPECT_TRUE(fs::exists(root / "1.0.0/bin/vantiro"));  // the way back
  // The process still running the old tree restarts into the new one.
  EXPECT_EQ(find_install_root(root / "1.0.0/bin/vantiro"), root);
  // After the swap the running program still sits in 1.0.0, so restarting its own path would bring
  // the old version back. The path through "current" leads to 1.1.0. Outside an install tree, as
  // in a build folder, the answer is /proc/self/exe.
  EXPECT_EQ(relaunch_executable_for(root / "1.0.0/bin/vantiro"), (root / "current/bin/vantiro").string());
  EXPECT_EQ(relaunch_executable_for(dir / "build/src/lib/vantiro"), "/proc/self/exe");

  ASSERT_TRUE(install_version(root, pkg("1.2.0"), "1.2.0", "vantiro"));
  // Two versions are kept. Installing 1.2.0 moves "previous" from 1.0.0 to 1.1.0, and only then
  // does no link need 1.0.0 any longer.
  EXPECT_EQ(fs::read_symlink(root / "previous"), "1.1.0");
  EXPECT_FALSE(fs::exists(root / "1.0.0"));  // older than previous: removed

  // A hostile package fails and leaves everything as it was.
  const fs::path hostile = dir / "hostile.tar.gz";
  make_tar(hostile, {{"bin/vantiro", 'f', "#!/bin/sh\n", 0755}, {"../../escape", 'f', "x"}});
  // The names in the root are compared before and after, so a leftover temporary folder would show
  // up as well as a missing version. They are sorted because directory_iterator promises no order.
  std::vector<std::string> before;
  for (auto& e : fs::directory_iterator(root)) before.push_back(e.path().filename().string());
  EXPECT_FALSE(install_version(root, hostile, "1.3.0", "vantiro"));
  std::vector<std::string> after;
  for (auto& e : fs::directory_iterator(root)) after.push_back(e.path().filename().string());
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
  EXPECT_EQ(fs::read_symlink(root / "current"), "1.2.0");
  // Installing the version that "current" already points to is refused, even with a good package.
  EXPECT_FALSE(install_version(root, pkg("1.2.0"), "1.2.0", "vantiro"));  // the installed one
}

// ------------------------------------------------------------------------- downloads

struct Seen {
  // One entry for each start of a transfer, with the total size if it is known.
  std::vector<std::optional<uint64_t>> started;
  uint64_t bytes = 0;
  // The callbacks keep a pointer to this object, so it must outlive the download. A temporary
  // Seen() in the call's arguments is enough, since it lives until the end of that full
  // expression.
  DownloadEvents events() {
    return {[this](std::optional<uint64_t> t) { started.push_back(t); }, [this](uint64_t n) { bytes += n; }};
  }
};

TEST(UpdateDownload, ACutDownloadResumesAndNeverLeavesAPartialFileInPlace) {
  TempDir dir;
  vantiro_test::HttpFixture http;
  // The pattern repeats only every 256 bytes, so a resume at the wrong place shows. Byte 0 is 0
  // while byte 100000 is 96 (700000 mod 256); a second half that started over from the beginning
  // would not match.
  std::string body(200000, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = char(i * 7);
  // The first answer promises 200000 bytes and closes after 100000. The fixture cuts only once, so
  // the second request gets everything it asks for.
  http.set("/p.tar.gz", {200, body, true, body.size() / 2});
  const fs::path dest = dir / "cache/p.tar.gz";

  Seen first;
  auto r = download_file(http.url("/p.tar.gz"), dest, 1 << 20, first.events());
  ASSERT_FALSE(r);
  // The final name must appear only with complete content; until then the bytes stay in ".part",
  // from which the next call continues.
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_EQ(fs::file_size(dest.string() + ".part"), body.size() / 2);

  Seen second;
  ASSERT_TRUE(download_file(http.url("/p.tar.gz"), dest, 1 << 20, second.events()));
  EXPECT_EQ(read_text(dest), body);
  EXPECT_FALSE(fs::exists(dest.string() + ".part"));
  // The first request carries no Range and the second asks for "100000-", which proves a resume
  // and not a second full download.
  EXPECT_EQ(http.ranges("/p.tar.gz"), (std::vector<std::string>{"", std::to_string(body.size() / 2) + "-"}));
  ASSERT_EQ(second.started.size(), 1u);
  // The announced size is the whole 200000, not the 100000 still to come, so that progress can add
  // up to it.
  EXPECT_EQ(second.started[0], body.size());
  EXPECT_EQ(second.bytes, body.size());  // the part already there counts as progress
}

TEST(UpdateDownload, StartsOverWhenTheServerIgnoresTheRangeAndRefusesOversizedOrFailedAnswers) {
  TempDir dir;
  vantiro_test::HttpFixture http;
  const std::string body = "0123456789abcdef";
  // With ranges off the fixture answers 200 and the whole body, whatever range is asked for.
  http.set("/p", {200, body, false});
  const fs::path dest = dir / "p";
  // Appending the answer to these 11 stale bytes would give a 27-byte file; the result has to be
  // the 16 bytes of the body alone.
  write_text(dest.string() + ".part", "stale-stale");
  Seen seen;
  ASSERT_TRUE(download_file(http.url("/p"), dest, 1 << 20, seen.events()));
  EXPECT_EQ(read_text(dest), body);
  // The dropped stale bytes must not be counted, or progress would end at 27 of 16.
  EXPECT_EQ(seen.bytes, body.size());

  // 5000 bytes against a limit of 1000. Nothing may stay in ".part", or a later call would try to
  // continue a file that can never be accepted.
  http.set("/big", {200, std::string(5000, 'x')});
  auto big = download_file(http.url("/big"), dir / "big", 1000, Seen().events());
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "the update package is too large");
  EXPECT_FALSE(fs::exists(dir / "big.part"));

  // No route is set for this path, so the fixture answers 404. The error answer must not end up on
  // disk under either name.
  auto missing = download_file(http.url("/nothing"), dir / "n", 1000, Seen().events());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "the update download failed: HTTP 404");
  EXPECT_FALSE(fs::exists(dir / "n"));
  EXPECT_FALSE(fs::exists(dir / "n.part"));
}

// ------------------------------------------------------------------------- the page commands

using shell::Json;
using shell::testing::TestBuilder;

// Runs the updater as a service inside an app on the testing backend, with an install tree already
// in place. The order of the members matters: root is built from dir, and since destruction runs
// backwards, the app goes away before the server and the folder it uses.
struct Updater {
  TempDir dir;
  vantiro_test::HttpFixture http;
  std::unique_ptr<TestBuilder> builder = std::make_unique<TestBuilder>();
  fs::path root = dir / "install";
  std::vector<Json> events;

  explicit Updater(const std::string& running = "1.0.0") {
    vantiro_test::use_xdg_dirs(dir);
    fs::create_directories(root);
    fs::path first = dir / "first.tar.gz";
    make_release(first, running);
    // The starting tree comes from the real install code, so "current" already points to the
    // running version.
    EXPECT_TRUE(install_version(root, first, running, "vantiro"));
    auto ctx = vantiro::config::build_app_context(nullptr);
    // Has to equal the installed version, since the updater weighs the feed's version against the
    // one the app reports.
    ctx.identity.version = running;
    shell::ServiceSpec spec{};
    spec.kind = shell::ServiceKind::Updater;
    // Until a test sets this route the fixture answers 404, so each test must publish a feed or
    // set one before it checks.
    spec.options = {{"endpoints", {http.url("/desktop/latest.json")}},
                    {"pubkey", dev_pubkey()},
                    {"installRoot", root.string()},
                    {"cacheDir", (dir / "cache").string()}};
    builder->service_factory(shell::make_service);
    builder->register_service(spec);
    EXPECT_TRUE(builder->run(std::move(ctx), {"vantiro"}));
  }
  shell::testing::Reply call(const std::string& cmd, Json args = Json::object()) {
    return builder->app().invoke_sync("main", cmd, std::move(args));
  }
  // Publishes `version` signed with the given trusted comment (default: its own file and version).
  void publish(const std::string& version, std::string trusted = "", std::string feed_version = "") {
    // The package is built and signed under its real version but served under the feed's.
    // publish("0.9.0", trusted, "1.2.0") serves a 0.9.0 tree as vantiro-1.2.0-linux-x86_64.tar.gz.
    const std::string name = "vantiro-" + version + "-linux-x86_64.tar.gz";
    const fs::path pkg = dir / "pub" / name;
    fs::create_directories(pkg.parent_path());
    make_release(pkg, version);
    if (feed_version.empty()) feed_version = version;
    const std::string feed_name = "vantiro-" + feed_version + "-linux-x86_64.tar.gz";
    if (trusted.empty()) trusted = "file:" + feed_name + "\tversion:" + feed_version;
    // The signature covers the real package bytes whatever the trusted comment says. A test with a
    // misleading comment therefore gets past the signature check and fails on the comment's
    // fields.
    const std::string sig = sign(pkg, trusted);
    http.set("/pkg/" + feed_name, {200, read_text(pkg)});
    Json feed = {{"version", feed_version},
                 {"notes", "notes"},
                 {"date", "2026-12-16T10:00:00Z"},
                 {"platforms", {{"linux-x86_64", {{"url", http.url("/pkg/" + feed_name)}, {"signature", sig}}}}}};
    http.set("/desktop/latest.json", {200, feed.dump()});
  }
  std::string current() { return fs::read_symlink(root / "current").string(); }
};

TEST(UpdaterCommands, CheckDownloadInstallSwapsTheTree) {
  Updater u;
  // An equal version ends the check before the platforms are looked at, so the empty "platforms"
  // is no error here. The reply is null for "no update".
  u.http.set("/desktop/latest.json", {200, R"({"version": "1.0.0", "platforms": {}})"});
  auto none = u.call("plugin:updater|check");
  ASSERT_TRUE(none.ok) << none.error;
  EXPECT_TRUE(none.value.is_null());

  u.publish("1.1.0");
  auto offer = u.call("plugin:updater|check");
  ASSERT_TRUE(offer.ok) << offer.error;
  EXPECT_EQ(offer.value["version"], "1.1.0");
  EXPECT_EQ(offer.value["currentVersion"], "1.0.0");
  EXPECT_EQ(offer.value["body"], "notes");
  // The offer stays on the app's side as a resource; the page holds only this id and passes it to
  // each later command.
  const Json rid = {{"rid", offer.value["rid"]}};

  auto install_early = u.call("plugin:updater|install", rid);
  EXPECT_EQ(install_early.error, "the update has not been downloaded");
  auto dl = u.call("plugin:updater|download", rid);
  ASSERT_TRUE(dl.ok) << dl.error;
  // Started with the size, then progress adding up to it, all before the reply.
  uint64_t total = 0, sum = 0;
  // The Progress chunks must add up exactly to the size given in Started, so a page can draw a bar
  // that ends full.
  for (const auto& e : u.builder->app().events_named("updater://download")) {
    EXPECT_EQ(e.target, "main");
    EXPECT_EQ(e.payload["rid"], rid["rid"]);
    if (e.payload["event"] == "Started") total = e.payload["data"]["contentLength"].get<uint64_t>();
    if (e.payload["event"] == "Progress") sum += e.payload["data"]["chunkLength"].get<uint64_t>();
  }
  EXPECT_GT(total, 0u);
  EXPECT_EQ(sum, total);
  EXPECT_EQ(u.current(), "1.0.0");  // nothing changes before install

  auto inst = u.call("plugin:updater|install", rid);
  ASSERT_TRUE(inst.ok) << inst.error;
  EXPECT_EQ(u.current(), "1.1.0");
  EXPECT_EQ(fs::read_symlink(u.root / "previous"), "1.0.0");

  // Closing releases the offer. After that its id is invalid for the updater commands as well as
  // for a second close.
  EXPECT_TRUE(u.call("plugin:resources|close", rid).ok);
  EXPECT_EQ(u.call("plugin:resources|close", rid).error, "resource id " + rid["rid"].dump() + " is invalid");
  EXPECT_EQ(u.call("plugin:updater|download", rid).error, "resource id " + rid["rid"].dump() + " is invalid");
}

// Three packages have a valid signature and are refused only for what their trusted comment says.
// Without that check an old but properly signed package could be offered as a new one. The rest
// changes what the server sends after publishing.
TEST(UpdaterCommands, RefusesBadPackagesAndLeavesTheTreeUntouched) {
  struct Case {
    const char* what;
    std::string version, trusted, feed_version;
    std::string error;
  } cases[] = {
      {"signed for another version", "1.1.0", "file:vantiro-1.1.0-linux-x86_64.tar.gz\tversion:1.0.5", "",
       "the update package is signed for version 1.0.5, not 1.1.0"},
      {"an older package offered as newer", "0.9.0", "file:vantiro-0.9.0-linux-x86_64.tar.gz\tversion:0.9.0", "1.2.0",
       "the update package is signed for version 0.9.0, not 1.2.0"},
      {"signed as another file", "1.1.0", "file:other.tar.gz\tversion:1.1.0", "",
       "the update package is signed as other.tar.gz, not vantiro-1.1.0-linux-x86_64.tar.gz"},
  };
  // In the second case both the file name and the version in the comment disagree with the feed,
  // and the version error is expected, so the version has to be checked before the name.
  for (const auto& c : cases) {
    Updater u;
    u.publish(c.version, c.trusted, c.feed_version);
    auto offer = u.call("plugin:updater|check");
    ASSERT_TRUE(offer.ok) << c.what << ": " << offer.error;
    auto r = u.call("plugin:updater|download_and_install", {{"rid", offer.value["rid"]}});
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(u.current(), "1.0.0") << c.what;
    // A refused package must not stay in the cache under its final name, where it could pass for a
    // finished download. An empty feed_version means that the feed used the package's own version.
    EXPECT_FALSE(fs::exists(u.dir / "cache" / ("vantiro-" + (c.feed_version.empty() ? c.version : c.feed_version) +
                                               "-linux-x86_64.tar.gz")))
        << c.what;
  }

  // A bad signature, a truncated package and a failing feed.
  Updater u;
  u.publish("1.1.0");
  const std::string path = "/pkg/vantiro-1.1.0-linux-x86_64.tar.gz";
  std::string good = read_text(u.dir / "pub/vantiro-1.1.0-linux-x86_64.tar.gz");
  std::string flipped = good;
  // One flipped bit keeps the length the same, so only the signature can tell. The feed still
  // carries the signature of the good package.
  flipped[flipped.size() / 2] ^= 0x20;
  u.http.set(path, {200, flipped});
  auto offer = u.call("plugin:updater|check");
  const Json rid = {{"rid", offer.value["rid"]}};
  EXPECT_EQ(u.call("plugin:updater|download", rid).error, "the update signature does not match the package");
  // The route holds the short body as its whole content, so Content-Length agrees and the download
  // itself succeeds; the signature then refuses it.
  u.http.set(path, {200, good.substr(0, good.size() / 2)});
  EXPECT_EQ(u.call("plugin:updater|download", rid).error, "the update signature does not match the package");
  // Here the full length is announced but only a third arrives, so the download reports an
  // interruption and the signature is not the cause.
  u.http.set(path, {200, good, true, good.size() / 3});
  EXPECT_NE(u.call("plugin:updater|download", rid).error.find("interrupted"), std::string::npos);
  EXPECT_EQ(u.current(), "1.0.0");
  // "Try again" continues the cut download and installs.
  EXPECT_TRUE(u.call("plugin:updater|download_and_install", rid).ok);
  EXPECT_EQ(u.current(), "1.1.0");

  Updater f;
  // A failing status is reported before the body is looked at: "{}" with 500 gives the HTTP error
  // and not a complaint about a missing version.
  for (auto [status, body, error] : {std::tuple{500, std::string("{}"), "the update feed answered HTTP 500"},
                                    std::tuple{200, std::string("not json"), "the update feed is not a JSON object"}}) {
    f.http.set("/desktop/latest.json", {status, body});
    EXPECT_EQ(f.call("plugin:updater|check").error, error);
  }
  // 204 is a feed's way of saying that there is nothing to offer, so it gives null like an equal
  // version and not an error about the empty body.
  f.http.set("/desktop/latest.json", {204, ""});
  EXPECT_TRUE(f.call("plugin:updater|check").value.is_null());
}

}  // namespace
