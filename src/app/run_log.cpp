#include "app/run_log.hpp"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "app/png_writer.hpp"

namespace td {
namespace {

std::string two_hex_digits(unsigned value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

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

void EventTrace::video_mode_set(std::uint8_t mode) {
  file_ << "mode " << two_hex_digits(mode) << '\n';
}
void EventTrace::page_shown(int page) { file_ << "show " << page << '\n'; }
void EventTrace::bell_rung() { file_ << "bell\n"; }
void EventTrace::wait_started(unsigned long n, const VideoPage& /*displayed*/) {
  file_ << "wait " << n << '\n';
}
void EventTrace::key_returned(std::uint8_t key) { file_ << "key " << two_hex_digits(key) << '\n'; }
void EventTrace::script_ended() { file_ << "end\n"; }
void EventTrace::program_exited(int status) { file_ << "exit " << status << '\n' << std::flush; }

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
