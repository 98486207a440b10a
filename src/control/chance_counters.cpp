// SPDX-License-Identifier: GPL-3.0-or-later
#include "control/chance_counters.hpp"

namespace td {

// The dividend row counts 0-4; the first dividend area steps after the row
// has become 0 or 1, the second after it has become 3 or 4; the headline
// counts through all 35.
void ChanceCounters::step() {
  if (++dividend_row == 5) dividend_row = 0;
  if (dividend_row <= 1) {
    if (++first_dividend_area == 7) first_dividend_area = 0;
  } else if (dividend_row >= 3) {
    if (++second_dividend_area == 7) second_dividend_area = 0;
  }
  if (++headline == cycle_length) headline = 0;
}

}  // namespace td
