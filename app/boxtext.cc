#include "app/boxtext.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Appends run (no blanks in it) to out, a line end after each piece of at most width characters.
void AppendWrapped(std::string_view run, size_t width, std::string* out) {
  for (;;) {
    // Byte offsets: where character `width` begins, and just after the last separator before it.
    size_t chars = 0, end = 0, cut = 0, cut_chars = 0;
    for (; end < run.size(); ++end) {
      if (Utf8StartsCharacter(run[end]) && chars++ == width) break;
      if (run[end] == '\\' || run[end] == '/') {
        cut = end + 1;
        cut_chars = chars;
      }
    }
    if (end == run.size()) break;  // the rest fits
    const size_t at = cut != 0 && cut_chars * 2 >= width ? cut : end;
    out->append(run.substr(0, at));
    *out += '\n';
    run.remove_prefix(at);
  }
  out->append(run);
}

}  // namespace

std::string WrapLongRuns(std::string_view text, size_t width) {
  if (width == 0) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / width);
  size_t i = 0;
  while (i < text.size()) {
    if (IsBlank(text[i])) {
      out += text[i++];
      continue;
    }
    size_t j = i;
    while (j < text.size() && !IsBlank(text[j])) ++j;
    AppendWrapped(text.substr(i, j - i), width, &out);
    i = j;
  }
  return out;
}
