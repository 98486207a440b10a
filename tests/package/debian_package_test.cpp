// SPDX-License-Identifier: GPL-3.0-or-later
// The Debian package that tools/build-deb makes with dpkg-buildpackage:
// lintian accepts it, it depends on exactly the libraries the program runs
// with, and it holds the installed files in Debian's places.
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

TEST(DebianPackage, BuildsCleanlyWithTheRuntimeLibrariesAndDebiansPlaces) {
  for (const char* program : {"dpkg-buildpackage", "dh", "lintian"}) {
    if (!installed(program)) GTEST_SKIP() << program << " is not installed";
  }
  TempDir dir;
  const fs::path out = fs::path(TD_BUILD_DIR) / "deb";
  const ShellRun build =
      run_shell("TD_DEB_BUILD='" + out.string() + "' '" TD_SOURCE_DIR "/tools/build-deb'",
                dir.path() / "build.txt");
  ASSERT_EQ(build.status, 0) << build.output;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("tickertape-duel_", 0) == 0 && entry.path().extension() == ".deb") {
      deb = entry.path();
    }
  }
  ASSERT_FALSE(deb.empty()) << build.output;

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

}  // namespace
}  // namespace td::testing
