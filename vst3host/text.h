// Text as a host reads it from the module's records and writes it for the
// wide Windows calls: fixed-width fields are never read past their end.
#pragma once

#include <cstddef>
#include <string>

#include "vst3/base.h"

namespace host {

// The 8-bit text at the start of a field of `width` bytes, up to its zero.
std::string fieldText8(const char* field, size_t width);

// The UTF-16 text at the start of a field of `units` code units, as UTF-8
// (an unpaired surrogate becomes U+FFFD).
std::string fieldText16(const char16* field, size_t units);

// UTF-8 as UTF-16; false (and *out unchanged) when text is not valid UTF-8.
bool utf8ToUtf16(const std::string& text, std::u16string* out);

// An identifier's 16 bytes in their stored order, as 32 hex digits in groups
// of four bytes.
std::string tuidHex(const char* bytes);

// An identifier as its four 32-bit words in hex, 32 digits in one run: the
// same text on every platform for the same identifier.
std::string tuidCanonicalHex(const char* bytes);

// A result code by its name ("kResultOk", ...), or its number.
std::string resultName(tresult r);

}  // namespace host
