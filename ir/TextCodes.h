#pragma once

#include <string>
#include <string_view>

namespace corvina::ir {

// A text as the deck's title entry gets it, in printable ASCII (32 to 126),
// the only characters the deck shows. Printable ASCII stays as it is; other
// letters become their Latin transliteration in ASCII, as far as this
// platform knows them ("Caf\u00E9" gives "Cafe"); control characters such as
// tabs and line breaks become a blank; whatever is left, and bytes that are
// not UTF-8, become "?".
std::string DeckText(std::string_view utf8);

}  // namespace corvina::ir
