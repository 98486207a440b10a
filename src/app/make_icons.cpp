// SPDX-License-Identifier: GPL-3.0-or-later
// td_make_icons DIR SIZE...: writes the game's icon at each size as
// DIR/SIZExSIZE/apps/tickertape-duel.png, the tree of an icon theme. The
// build makes the installed icons with it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/command_line.hpp"
#include "app/icon.hpp"
#include "app/png_writer.hpp"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: td_make_icons DIR SIZE...\n";
    return 2;
  }
  const std::filesystem::path root = argv[1];
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 1 || size > 1024) {
      std::cerr << "td_make_icons: \"" << argv[i] << "\" is no icon size\n";
      return 2;
    }
    const td::IconPicture icon = td::draw_icon(size);
    const std::string side = std::to_string(size);
    const std::filesystem::path folder = root / (side + "x" + side) / "apps";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / (std::string(td::program_name) + ".png");
    const std::vector<unsigned char> png = td::encode_rgba_png(size, size, icon.pixels);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out.flush()) {
      std::cerr << "td_make_icons: cannot write " << file << '\n';
      return 1;
    }
  }
  return 0;
}
