// Reading a whole number typed by the user, as the front ends take the seven settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// What a typed text is as a whole number.
enum class WholeNumberKind {
  kValue,       ///< a whole number within the signed 32-bit range
  kNotANumber,  ///< not a signed decimal whole number at all (the empty text included)
  kOutOfRange,  ///< a signed decimal whole number outside -2147483648 to 2147483647
};

/// A typed text read as a whole number; value is meaningful only when kind is kValue.
struct WholeNumber {
  WholeNumberKind kind;
  int32_t value;
};

/// Reads text as a signed decimal whole number: blanks (spaces, tabs) around it allowed, at most
/// one sign ('+' or '-') right before the digits, at least one digit, nothing else; any number of
/// digits (leading zeros too) is read, so a long number is out of range rather than not a number.
WholeNumber ReadWholeNumber(std::string_view text);

/// What is wrong with a text of that kind (not kValue), to follow the text as quoted: " is not a
/// whole number" or " is out of range: whole numbers from -2147483648 to 2147483647 can be used".
const char* WholeNumberReason(WholeNumberKind kind);

/// The reason, for the user, why text is not a usable whole number (kind is not kValue), quoting
/// text cut to a sensible length: "'abc' is not a whole number" or "'2147483648' is out of range:
/// ...".
std::string WholeNumberProblem(std::string_view text, WholeNumberKind kind);
