// SPDX-License-Identifier: GPL-3.0-or-later
// A build without librsvg: no PNG charts, told in one line with the status
// of a request that cannot be done here.
#include <gtest/gtest.h>

#include <string>

#include "app/chart_png.hpp"

namespace td::testing {
namespace {

TEST(ChartPngNotBuiltIn, IsToldInOneLine) {
  EXPECT_FALSE(chart_png_built_in());
  try {
    chart_png("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"2\"/>");
    FAIL() << "a PNG without librsvg";
  } catch (const ChartPngNotBuiltIn& error) {
    const std::string what = error.what();
    EXPECT_EQ(what.find('\n'), std::string::npos);
    EXPECT_NE(what.find("cannot write PNG charts"), std::string::npos) << what;
    EXPECT_EQ(error.exit_status(), usage_status);
  }
}

}  // namespace
}  // namespace td::testing
