// UTF-8 text as code page 437 bytes a news file may hold. Characters code page 437 has are written as
// their byte; typographic punctuation becomes ASCII; letters of other scripts are transliterated
// (ICU's Any-Latin, then Latin-ASCII for what code page 437 still lacks); only what is left becomes
// "?", but emoji and other pictures, which no letter stands for, are left out, and with them a blank
// that would be left doubled. Time grows with the text's length alone. Control characters are dropped (a tab becomes a blank), so no byte below 0x20, 0x7F or 0xFF is
// ever written: nothing a feed sends can end a file early for the door or reach a caller's terminal
// as a control sequence.
#pragma once

#include <string>
#include <string_view>

namespace nd::feeds {

std::string ToCp437(std::string_view utf8);

}  // namespace nd::feeds
