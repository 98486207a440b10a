// SPDX-License-Identifier: GPL-3.0-or-later
// cmake --install into a temporary DESTDIR: the program, the menu entry, the
// icons, the AppStream file and the manual page land in their standard
// places under the prefix, and the desktop's own checkers accept them. The
// browser build, when there is one, is installed in the game's data folder,
// where the installed host finds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/run_game.hpp"

namespace td::testing {
namespace {

namespace fs = std::filesystem;

// A command's status and output, through a file in the test's folder.
ShellRun run(const std::string& command, const TempDir& dir) {
  return run_shell(command, dir.path() / "command-output.txt");
}

// The width and height in a PNG file's header.
std::pair<int, int> png_size(const fs::path& file) {
  const std::string bytes = read_file(file);
  if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
  const auto at = [&](std::size_t i) {
    return static_cast<int>(static_cast<unsigned char>(bytes[i]) << 24 |
                            static_cast<unsigned char>(bytes[i + 1]) << 16 |
                            static_cast<unsigned char>(bytes[i + 2]) << 8 |
                            static_cast<unsigned char>(bytes[i + 3]));
  };
  return {at(16), at(20)};
}

// The files of the browser build (tools/build-web), none when it is not built.
std::set<std::string> site_files() {
  std::set<std::string> files;
  const fs::path site = TD_WEB_SITE_BUILT;
  std::error_code error;
  if (!fs::is_directory(site, error)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(site)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), site).string());
  }
  return files;
}

const char* const icon_sizes[] = {"16", "22", "24", "32", "48", "64", "128", "256"};

// Every file of the installed tree, relative to the prefix.
std::set<std::string> expected_files() {
  std::set<std::string> files = {
      TD_INSTALL_BINDIR "/tickertape-duel",
      "share/applications/tickertape-duel.desktop",
      std::string("share/metainfo/") + TD_APP_ID + ".metainfo.xml",
      "share/man/man6/tickertape-duel.6",
      "share/doc/tickertape-duel/README.md",
  };
  for (const char* size : icon_sizes) {
    files.insert(std::string("share/icons/hicolor/") + size + "x" + size +
                 "/apps/tickertape-duel.png");
  }
  for (const std::string& file : site_files()) files.insert("share/tickertape-duel/site/" + file);
  return files;
}

class Installed : public ::testing::Test {
 protected:
  // Installs the build into DESTDIR, under the prefix it was configured
  // with or the one given.
  fs::path install(const std::string& prefix = "") {
    const fs::path destdir = dir_.path() / "destdir";
    std::string command = "DESTDIR='" + destdir.string() + "' cmake --install '" TD_BUILD_DIR "'";
    if (!prefix.empty()) command += " --prefix '" + prefix + "'";
    const ShellRun installing = run(command, dir_);
    EXPECT_EQ(installing.status, 0) << installing.output;
    return destdir / fs::path(prefix.empty() ? TD_INSTALL_PREFIX : prefix).relative_path();
  }

  std::set<std::string> files_under(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path() / "destdir")) {
      if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    }
    return files;
  }

  TempDir dir_;
};

// A build of the program alone (as ./play makes) or of nothing yet: the
// install stops before it copies anything, with the line that says what to
// run. The build tree is configured afresh; what it builds is only stood for.
TEST_F(Installed, AfterAPartBuildStopsBeforeCopyingAnythingSayingWhatToRun) {
  struct PartBuilt {
    const char* name;
    bool program_built;
  };
  for (const PartBuilt part : {PartBuilt{"the program alone", true}, PartBuilt{"nothing", false}}) {
    SCOPED_TRACE(part.name);
    TempDir dir;
    const fs::path build = dir.path() / "build";
    const ShellRun configured = run("cmake -S '" TD_SOURCE_DIR "' -B '" + build.string() +
                                        "' -G Ninja -DTD_BUILD_TESTS=OFF -DTD_BUILD_BENCH=OFF",
                                    dir);
    ASSERT_EQ(configured.status, 0) << configured.output;
    if (part.program_built) dir.write("build/tickertape-duel", "stands for the program");
    const fs::path destdir = dir.path() / "destdir";
    const ShellRun installing =
        run("DESTDIR='" + destdir.string() + "' cmake --install '" + build.string() + "'", dir);
    EXPECT_NE(installing.status, 0) << installing.output;
    const auto said = installing.output.find("nothing is installed: ");
    ASSERT_NE(said, std::string::npos) << installing.output;
    const std::string line =
        installing.output.substr(said, installing.output.find('\n', said) - said);
    EXPECT_NE(line.find(" not built yet; run first: cmake --build " + build.string()),
              std::string::npos)
        << line;
    EXPECT_FALSE(fs::exists(destdir)) << "something was copied";
  }
}

TEST_F(Installed, PutsEachFileInItsStandardPlaceAndNothingElse) {
  const fs::path root = install();
  EXPECT_EQ(files_under(root), expected_files());
  const ShellRun version =
      run("'" + (root / TD_INSTALL_BINDIR / "tickertape-duel").string() + "' --version", dir_);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.rfind("tickertape-duel ", 0), 0u) << version.output;
  EXPECT_TRUE((fs::status(root / TD_INSTALL_BINDIR / "tickertape-duel").permissions() &
               fs::perms::others_exec) != fs::perms::none);
  for (const char* size : icon_sizes) {
    const auto side = std::stoi(size);
    EXPECT_EQ(png_size(root / "share/icons/hicolor" / (std::string(size) + "x" + size) / "apps" /
                       "tickertape-duel.png"),
              std::pair(side, side))
        << size;
  }
}

// The installed host, started from wherever it was installed, serves the
// browser build installed with it: the page that browsers join from.
TEST_F(Installed, TheInstalledHostServesBrowsersTheBuildInstalledWithIt) {
  if (site_files().empty()) GTEST_SKIP() << "no browser build to install (tools/build-web)";
  const fs::path root = install("/opt/tickertape");
  const fs::path program = root / TD_INSTALL_BINDIR / "tickertape-duel";
  const auto keys = dir_.write("host.keys", "5:x");
  const fs::path said = dir_.path() / "host.stderr";
  // The host runs until the page has been asked for; every wait is bounded.
  const std::string script =
      "'" + program.string() + "' --headless --no-save --keys '" + keys.string() +
      "' --host 127.0.0.1:0 2>'" + said.string() +
      "' & host=$!\n"
      "for i in $(seq 600); do grep -qs 'hosting at' '" +
      said.string() +
      "' && break; sleep 0.1; done\n"
      "port=$(sed -n 's/.*hosting at 127.0.0.1:\\([0-9]*\\),.*/\\1/p' '" +
      said.string() +
      "')\n"
      "exec 3<>/dev/tcp/127.0.0.1/$port\n"
      "printf 'GET /join HTTP/1.1\\r\\nHost: 127.0.0.1:%s\\r\\nConnection: close\\r\\n\\r\\n' "
      "$port >&3\n"
      "timeout 60 head -n 1 <&3\n"
      "kill $host; wait $host\n";
  const ShellRun asked = run("bash '" + dir_.write("ask.sh", script).string() + "'", dir_);
  const std::string host_said = read_file(said);
  EXPECT_EQ(asked.output.substr(0, 15), "HTTP/1.1 200 OK") << asked.output << host_said;
  EXPECT_NE(host_said.find(", or a browser at http://127.0.0.1:"), std::string::npos) << host_said;
  EXPECT_EQ(host_said.find("browsers cannot join"), std::string::npos) << host_said;
}

TEST_F(Installed, UnderAnyPrefix) {
  const fs::path root = install("/opt/tickertape");
  EXPECT_EQ(files_under(root), expected_files());
}

TEST_F(Installed, MenuEntryNamesTheInstalledProgramAndIcon) {
  if (!installed("desktop-file-validate")) GTEST_SKIP() << "desktop-file-utils is not installed";
  const fs::path root = install();
  const fs::path entry = root / "share/applications/tickertape-duel.desktop";
  const ShellRun validation = run("desktop-file-validate '" + entry.string() + "'", dir_);
  EXPECT_EQ(validation.status, 0) << validation.output;
  EXPECT_EQ(validation.output, "");
  const std::string text = read_file(entry);
  EXPECT_NE(text.find("\nExec=" TD_INSTALL_PREFIX "/" TD_INSTALL_BINDIR "/tickertape-duel\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nIcon=tickertape-duel\n"), std::string::npos);
  EXPECT_NE(text.find("\nCategories=Game;"), std::string::npos);
}

TEST_F(Installed, AppStreamFileIsValidAndItsScreenshotsAreMade) {
  if (!installed("appstreamcli")) GTEST_SKIP() << "appstream is not installed";
  const fs::path root = install();
  const fs::path metainfo = root / "share/metainfo" / (std::string(TD_APP_ID) + ".metainfo.xml");
  const ShellRun validation =
      run("appstreamcli validate --no-net '" + metainfo.string() + "'", dir_);
  EXPECT_EQ(validation.status, 0) << validation.output;
  const ShellRun tree = run("appstreamcli validate-tree --no-net '" + root.string() + "'", dir_);
  EXPECT_EQ(tree.status, 0) << tree.output;

  // Each screenshot it lists is one the build took, at the size it says.
  const std::string text = read_file(metainfo);
  int screenshots = 0;
  for (auto at = text.find("<image"); at != std::string::npos; at = text.find("<image", at + 1)) {
    const auto start = text.find('>', at) + 1;
    const std::string url = text.substr(start, text.find('<', start) - start);
    const std::string name = url.substr(url.rfind('/') + 1);
    EXPECT_EQ(png_size(fs::path(TD_BUILD_DIR) / "dist/screenshots" / name), std::pair(1280, 960))
        << name;
    ++screenshots;
  }
  EXPECT_GE(screenshots, 3);
  for (const char* part : {"<summary>", "<description>", "<content_rating type=\"oars-1.1\"",
                           "<control>keyboard</control>",
                           "<launchable type=\"desktop-id\">"
                           "tickertape-duel.desktop</launchable>"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

TEST_F(Installed, ManualPageFormatsWithoutWarnings) {
  if (!installed("groff")) GTEST_SKIP() << "groff is not installed";
  const fs::path root = install();
  const fs::path page = root / "share/man/man6/tickertape-duel.6";
  const ShellRun groff = run("groff -man -ww -z '" + page.string() + "'", dir_);
  EXPECT_EQ(groff.status, 0);
  EXPECT_EQ(groff.output, "");
  if (installed("man")) {
    const ShellRun man = run("(man --warnings -l '" + page.string() + "' >/dev/null)", dir_);
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.output, "");
  }
}

}  // namespace
}  // namespace td::testing
