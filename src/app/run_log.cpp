// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_log.hpp"

#include <cstdio>

#include "app/png_writer.hpp"

namespace td {

void ScreenDump::wait_started(unsigned long n, const VideoPage& displayed) {
  if (failure_) return;
  char name[16];
  // Zeros in front keep the files in the order of the waits when sorted by name: wait 42 becomes
  // 00042.
  std::snprintf(name, sizeof name, "%05lu", n);
  const std::string base = directory_ + "/" + name;
  const std::vector<unsigned char> png = encode_page_png(displayed);
  failure_ = write_file_whole(base + ".png",
                              {reinterpret_cast<const char*>(png.data()), png.size()}, "screen");
  // Tried only once the picture is written, so the failure kept is the first one.
  if (!failure_) failure_ = write_file_whole(base + ".txt", reader_.read_page(displayed), "screen");
  if (failure_ && notice_) notice_(*failure_);
}

}  // namespace td
