#include "net/site_files.hpp"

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
// sends the browser there.
constexpr std::array<Served, 4> served_files = {{
    {"index.html", "/join", "text/html; charset=utf-8"},
    {"index.html", "/index.html", "text/html; charset=utf-8"},
    {"tickertape-duel.js", "/tickertape-duel.js", "text/javascript; charset=utf-8"},
    {"tickertape-duel.wasm", "/tickertape-duel.wasm", "application/wasm"},
}};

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
  return site;
}

const SiteFile* SiteFiles::find(std::string_view path) const {
  for (const SiteFile& file : files_) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

}  // namespace td::net
