// The number that a settings-dialog field holds, read from the field's text.
#pragma once

#include <cstdint>

/// The text read as a signed decimal integer: blanks (spaces, tabs) around it allowed, at most one
/// sign ('+' or '-'), at least one digit, nothing else, within the signed 32-bit range; 0 for any
/// other text, the empty text included.
int32_t FieldInt(const char* text);
