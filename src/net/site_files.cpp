// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/site_files.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace td::net {
namespace {

struct Served {
  std::string_view file;  // in the site's folder
  std::string_view path;  // where it is served
  std::string_view content_type;
};
// The page is served at /join, where it offers to join the game; "/"
// sends the browser there. Every file of the browser build (tools/build-web)
// and nothing else.
constexpr std::array<Served, 20> served_files = {{
    {"index.html", "/join", "text/html; charset=utf-8"},
    {"index.html", "/index.html", "text/html; charset=utf-8"},
    {"web_page.css", "/web_page.css", "text/css; charset=utf-8"},
    {"web_page.js", "/web_page.js", "text/javascript; charset=utf-8"},
    {"web_host.js", "/web_host.js", "text/javascript; charset=utf-8"},
    {"web_join.js", "/web_join.js", "text/javascript; charset=utf-8"},
    {"web_saves.js", "/web_saves.js", "text/javascript; charset=utf-8"},
    {"web_picture.js", "/web_picture.js", "text/javascript; charset=utf-8"},
    {"web_saved_games.js", "/web_saved_games.js", "text/javascript; charset=utf-8"},
    {"web_watch.js", "/web_watch.js", "text/javascript; charset=utf-8"},
    {"tickertape-duel-saves.js", "/tickertape-duel-saves.js", "text/javascript; charset=utf-8"},
    {"tickertape-duel-saves.wasm", "/tickertape-duel-saves.wasm", "application/wasm"},
    {"tickertape-duel.js", "/tickertape-duel.js", "text/javascript; charset=utf-8"},
    {"tickertape-duel.wasm", "/tickertape-duel.wasm", "application/wasm"},
    {"service-worker.js", "/service-worker.js", "text/javascript; charset=utf-8"},
    {"manifest.webmanifest", "/manifest.webmanifest", "application/manifest+json"},
    {"icons/bull-180.png", "/icons/bull-180.png", "image/png"},
    {"icons/bull-192.png", "/icons/bull-192.png", "image/png"},
    {"icons/bull-512.png", "/icons/bull-512.png", "image/png"},
    {"icons/bull-maskable-512.png", "/icons/bull-maskable-512.png", "image/png"},
}};

constexpr std::string_view policy_file = "content-security-policy";

// The first line of the file, without the blanks around it; empty when there
// is no such file. A byte that may not stand in a header line ends it too.
std::string policy_in(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  const auto ends_line = [](char c) { return (c >= 0 && c < ' ' && c != '\t') || c == 0x7F; };
  line.erase(std::find_if(line.begin(), line.end(), ends_line), line.end());
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  line.erase(line.begin(), std::find_if_not(line.begin(), line.end(), blank));
  line.erase(std::find_if_not(line.rbegin(), line.rend(), blank).base(), line.end());
  return line;
}

}  // namespace

SiteFiles SiteFiles::load(const std::filesystem::path& dir) {
  SiteFiles site;
  for (const Served& served : served_files) {
    const std::filesystem::path file = dir / served.file;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream body;
    if (in) body << in.rdbuf();
    if (!in || in.bad()) {
      site.files_.clear();
      site.why_ = "no browser build at " + dir.string() + " (" + std::string(served.file) +
                  " cannot be read; tools/build-web makes it)";
      return site;
    }
    site.files_.push_back({served.path, served.content_type, body.str()});
  }
  site.policy_ = policy_in(dir / policy_file);
  return site;
}

const SiteFile* SiteFiles::find(std::string_view path) const {
  for (const SiteFile& file : files_) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

}  // namespace td::net
