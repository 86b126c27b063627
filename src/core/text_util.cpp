/*
 * Provides ASCII-only case folding, conversion between UTF-8 and Latin-1 one character at a time,
 * and in-place replacement of every occurrence of a substring.
 */
#include "core/text_util.h"

namespace kad {

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) { return asciiLower(a) == asciiLower(b); }

std::string latin1FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = 1;
    char32_t code = lead;
    // The lead byte's high bits give the sequence length and its low bits start the code point. A
    // lead of 0xF8 or above, or a bare continuation byte, counts as a single byte that becomes
    // '?'.
    if (lead >= 0xC0 && lead < 0xE0) length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead < 0xF0) length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead < 0xF8) length = 4, code = lead & 0x07;
    else if (lead >= 0x80) length = 1, code = U'?';  // a stray continuation byte
    bool complete = i + length <= utf8.size();
    for (std::size_t k = 1; complete && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) complete = false;
      code = (code << 6) | (next & 0x3F);
    }
    // A sequence cut short by the end of input or by a non-continuation byte gives '?' and
    // advances one byte only, so the next byte is decoded on its own. C3 A9 gives 0xE9, while C3
    // 41 gives '?' then 'A'; a code point above 0xFF such as U+20AC also gives '?'.
    if (!complete) length = 1, code = U'?';
    out += code <= 0xFF ? static_cast<char>(code) : '?';
    i += length;
  }
  return out;
}

std::string utf8FromLatin1(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size() * 2);
  for (const char c : latin1) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x80) {
      out += c;
    } else {
      // Bytes 0x80 to 0xFF take two UTF-8 bytes, 110000xx 10xxxxxx, so 0xE9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // Searching resumes after the inserted text, so a replacement that itself contains `from` is not
  // replaced again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace kad
