// SPDX-License-Identifier: GPL-3.0-or-later
// The Debian package that tools/build-deb makes with dpkg-buildpackage:
// lintian accepts it, it depends on exactly the libraries the program runs
// with, it holds the installed files in Debian's places, and it ships the
// table server's unit and settings for the administrator to turn on.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "support/run_game.hpp"

namespace td::testing {
namespace {

namespace fs = std::filesystem;

std::set<std::string> lines_of(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty()) lines.insert(line);
  }
  return lines;
}

// The package, built once for every test here; deb stays empty when it was
// not built, and skipped names the tool that is missing.
class DebianPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* program : {"dpkg-buildpackage", "dh", "lintian"}) {
      if (!installed(program)) {
        skipped = std::string(program) + " is not installed";
        return;
      }
    }
    const fs::path out = fs::path(TD_BUILD_DIR) / "deb";
    const ShellRun build = run_shell("TD_DEB_BUILD=" + shell_quote(out.string()) + " " +
                                         shell_quote(TD_SOURCE_DIR "/tools/build-deb"),
                                     fs::path(TD_BUILD_DIR) / "deb-build.txt");
    build_output = build.output;
    if (build.status != 0) return;
    for (const auto& entry : fs::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("tickertape-duel_", 0) == 0 && entry.path().extension() == ".deb") {
        deb = entry.path();
      }
    }
  }

  void SetUp() override {
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    ASSERT_FALSE(deb.empty()) << "the package was not built:\n" << build_output;
  }

  // What a dpkg-deb command prints about the package.
  static std::string of_package(const std::string& command, const TempDir& dir) {
    const ShellRun run = run_shell(command, dir.path() / "dpkg-deb.txt");
    EXPECT_EQ(run.status, 0) << command << "\n" << run.output;
    return run.output;
  }

  // One file of the package, as installed.
  static std::string packaged_file(const std::string& path, const TempDir& dir) {
    return of_package("dpkg-deb --fsys-tarfile " + shell_quote(deb.string()) + " | tar -xOf - " +
                          shell_quote("./" + path),
                      dir);
  }

  static inline std::string skipped;
  static inline std::string build_output;
  static inline fs::path deb;
};

TEST_F(DebianPackage, BuildsCleanlyWithTheRuntimeLibrariesAndDebiansPlaces) {
  TempDir dir;
  // No errors and no warnings; lintian only notes that it runs as root.
  const ShellRun lintian = run_shell("lintian --fail-on error,warning '" + deb.string() + "'",
                                     dir.path() / "lintian.txt");
  EXPECT_EQ(lintian.status, 0) << lintian.output;
  for (const std::string& line : lines_of(lintian.output)) {
    EXPECT_EQ(line, "running with root privileges is not recommended!") << lintian.output;
  }

  const ShellRun depends = run_shell(
      "dpkg-deb --field '" + deb.string() + "' Depends | tr ',' '\\n' | sed 's/ *(.*//; s/^ *//'",
      dir.path() / "depends.txt");
  EXPECT_EQ(lines_of(depends.output),
            (std::set<std::string>{"libc6", "libcairo2", "libchafa0", "libgcc-s1", "libglib2.0-0",
                                   "librsvg2-2", "libsdl2-2.0-0", "libssl3", "libstdc++6",
                                   "libtinfo6", "zlib1g"}));

  // The files, each named as installed: Debian compresses the manual page
  // and the larger documents.
  const ShellRun files =
      run_shell("dpkg-deb --contents '" + deb.string() +
                    "' | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\\./||; s|\\.gz$||'",
                dir.path() / "files.txt");
  std::set<std::string> expected = {
      "usr/games/tickertape-duel",
      "usr/share/applications/tickertape-duel.desktop",
      std::string("usr/share/metainfo/") + TD_APP_ID + ".metainfo.xml",
      "lib/systemd/system/tickertape-duel-server.service",
      "etc/default/tickertape-duel-server",
      "usr/share/man/man6/tickertape-duel.6",
      "usr/share/doc/tickertape-duel/README.md",
      "usr/share/doc/tickertape-duel/changelog",
      "usr/share/doc/tickertape-duel/copyright",
  };
  for (const char* size : {"16", "22", "24", "32", "48", "64", "128", "256"}) {
    expected.insert(std::string("usr/share/icons/hicolor/") + size + "x" + size +
                    "/apps/tickertape-duel.png");
  }
  // The browser build, which the installed host serves, in its own folder.
  const std::string site = "usr/share/tickertape-duel/site/";
  std::set<std::string> shipped;
  std::set<std::string> site_files;
  for (const std::string& file : lines_of(files.output)) {
    (file.rfind(site, 0) == 0 ? site_files : shipped).insert(file);
  }
  EXPECT_EQ(shipped, expected);
  for (const char* file :
       {"index.html", "web_page.css", "web_page.js", "web_host.js", "web_join.js", "web_saves.js",
        "tickertape-duel.js", "tickertape-duel.wasm", "content-security-policy"}) {
    EXPECT_EQ(site_files.count(site + file), 1u) << file;
  }
}

// The unit and its settings file are dist/'s, the settings a conffile that
// an upgrade never overwrites unasked, and installing the package neither
// enables nor starts the server: the administrator sets it up first.
TEST_F(DebianPackage, ShipsTheTableServerAsAServiceLeftOffUntilTurnedOn) {
  TempDir dir;
  const struct {
    const char* installed;
    const char* source;
  } shipped[] = {
      {"lib/systemd/system/tickertape-duel-server.service", "dist/tickertape-duel-server.service"},
      {"etc/default/tickertape-duel-server", "dist/tickertape-duel-server.default"},
  };
  for (const auto& file : shipped) {
    SCOPED_TRACE(file.installed);
    const std::string source = read_file(fs::path(TD_SOURCE_DIR) / file.source);
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(packaged_file(file.installed, dir), source);
  }

  const std::string quoted = shell_quote(deb.string());
  EXPECT_EQ(lines_of(of_package("dpkg-deb --info " + quoted + " conffiles", dir)),
            (std::set<std::string>{"/etc/default/tickertape-duel-server"}));

  // The maintainer scripts enable the unit again on an upgrade only where
  // the administrator had enabled it (debian-installed is debhelper's test
  // for that), restart it only where it runs, and never start it.
  TempDir control;
  of_package("dpkg-deb --control " + quoted + " " + shell_quote(control.path().string()), dir);
  const std::string postinst = read_file(control.path() / "postinst");
  for (const char* kept : {"tickertape-duel-server.service", "deb-systemd-helper debian-installed",
                           "deb-systemd-helper update-state", "deb-systemd-invoke try-restart"}) {
    EXPECT_NE(postinst.find(kept), std::string::npos) << kept << " not in\n" << postinst;
  }
  for (const char* script : {"preinst", "postinst", "prerm", "postrm"}) {
    SCOPED_TRACE(script);
    const std::string text = read_file(control.path() / script);
    for (const char* starting :
         {"_dh_action=start", "deb-systemd-invoke start", "deb-systemd-invoke restart"}) {
      EXPECT_EQ(text.find(starting), std::string::npos) << starting << " in\n" << text;
    }
  }
}

}  // namespace
}  // namespace td::testing
