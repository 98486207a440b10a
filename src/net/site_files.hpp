// SPDX-License-Identifier: GPL-3.0-or-later
// The browser build that the host serves to players who join from a
// browser: a fixed list of files, read whole into memory when the host
// starts, so that nothing a player asks for ever makes the host open a file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace td::net {

struct SiteFile {
  std::string_view path;          // the address path it is served at
  std::string_view content_type;  // its Content-Type
  std::string body;
};

class SiteFiles {
 public:
  // The site's files from dir (index.html, tickertape-duel.js and .wasm),
  // and its policy.
  // Without all of them there is no site; why() then says what is missing.
  static SiteFiles load(const std::filesystem::path& dir);
  bool complete() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  // The file served at an address path, if there is one.
  const SiteFile* find(std::string_view path) const;
  // The Content-Security-Policy of every answer, from the folder's file
  // content-security-policy (its first line, trimmed); empty without one.
  const std::string& policy() const { return policy_; }

 private:
  std::vector<SiteFile> files_;
  std::string why_;
  std::string policy_;
};

}  // namespace td::net
