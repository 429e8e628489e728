// Texts for the Windows program's message boxes, which break lines only between words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The longest run of characters without a blank that a message box line holds here: about 64 of
/// the system font's characters fit well within the narrowest screen the program is shown on.
constexpr size_t kBoxLineCharacters = 64;

/// text (UTF-8) with a line end put into each run of more than width characters without a blank
/// (space, tab, line end), so that a long path wraps: after the last '\' or '/' of the piece when
/// one is in its second half, else after width characters.  Characters are counted as code points;
/// a text without such runs comes back unchanged.
std::string WrapLongRuns(std::string_view text, size_t width = kBoxLineCharacters);
