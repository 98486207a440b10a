// SPDX-License-Identifier: GPL-3.0-or-later
// td_make_manual TEMPLATE OUT DOCDIR: writes the manual page, the template
// with @OPTIONS@ replaced by the options as --help lists them, @VERSION@ by
// the program's version and @DOCDIR@ by where the README is installed. The
// build makes the installed page with it.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "app/command_line.hpp"
#include "app/version.hpp"

namespace {

void replace_all(std::string& text, std::string_view marker, const std::string& by) {
  for (std::size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + by.size())) {
    text.replace(at, marker.size(), by);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: td_make_manual TEMPLATE OUT DOCDIR\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::ostringstream page;
  page << in.rdbuf();
  if (!in) {
    std::cerr << "td_make_manual: cannot read " << argv[1] << '\n';
    return 1;
  }
  std::string text = page.str();
  if (text.find("@OPTIONS@") == std::string::npos) {
    std::cerr << "td_make_manual: " << argv[1] << " has no @OPTIONS@\n";
    return 1;
  }
  replace_all(text, "@OPTIONS@", td::manual_page_options());
  replace_all(text, "@VERSION@", td::program_version);
  // Every hyphen of a path is a hyphen-minus, as typed.
  std::string docdir = argv[3];
  replace_all(docdir, "-", "\\-");
  replace_all(text, "@DOCDIR@", docdir);
  std::ofstream out(argv[2], std::ios::trunc);
  out << text;
  if (!out.flush()) {
    std::cerr << "td_make_manual: cannot write " << argv[2] << '\n';
    return 1;
  }
  return 0;
}
