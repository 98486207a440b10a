// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's terminfo entry, through ncurses' tinfo library; kept in a
// file of its own, since <term.h> defines a macro for every capability.
#include <cstdlib>
#include <string>

#include "platform/term/term_caps.hpp"

#ifdef TD_HAVE_TERMINFO
#include <term.h>
#endif

namespace td {

TermDescription describe_terminal() {
  TermDescription d;
  const char* term = std::getenv("TERM");
  const char* colorterm = std::getenv("COLORTERM");
  if (term != nullptr) d.term = term;
  if (colorterm != nullptr) d.colorterm = colorterm;
  // The locale's characters as setlocale would take them: the first of
  // these that is set and not empty.
  std::string locale;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  d.utf8 = locale_is_utf8(locale);
#ifdef TD_HAVE_TERMINFO
  if (!d.term.empty()) {
    int error = 0;
    // With an error pointer, setupterm says nothing on the terminal.
    if (setupterm(d.term.c_str(), -1, &error) == 0) {  // OK
      d.terminfo_found = true;
      d.terminfo_colours = tigetnum(const_cast<char*>("colors"));
      const int rgb = tigetflag(const_cast<char*>("RGB"));
      char* setrgbf = tigetstr(const_cast<char*>("setrgbf"));
      // tigetstr's "not a string capability" is the pointer (char*)-1.
      // NOLINTNEXTLINE(performance-no-int-to-ptr)
      d.terminfo_rgb = rgb > 0 || (setrgbf != nullptr && setrgbf != reinterpret_cast<char*>(-1));
      del_curterm(cur_term);
    }
  }
#endif
  return d;
}

}  // namespace td
