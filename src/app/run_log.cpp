#include "app/run_log.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/png_writer.hpp"

namespace td {
namespace {

// Writes a file whole or not at all: into a temporary name, then renamed.
void write_file_whole(const std::string& path, const void* data, std::size_t size) {
  const std::string temporary = path + ".part";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file.flush()) throw std::runtime_error("cannot write " + temporary);
  }
  std::filesystem::rename(temporary, path);
}

}  // namespace

void ScreenDump::wait_started(unsigned long n, const VideoPage& displayed) {
  char name[16];
  std::snprintf(name, sizeof name, "%05lu", n);
  const std::string base = directory_ + "/" + name;
  const std::vector<unsigned char> png = encode_page_png(displayed);
  write_file_whole(base + ".png", png.data(), png.size());
  const std::string grid = reader_.read_page(displayed);
  write_file_whole(base + ".txt", grid.data(), grid.size());
}

}  // namespace td
