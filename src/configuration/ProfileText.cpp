#include "configuration/ProfileText.h"

#include <cstdint>

#include "platform/CodePage.h"

namespace {

constexpr std::string_view Utf16LeMark = "\xFF\xFE";
constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// One code point from `text` at `at`, or -1 for a byte that starts no valid
// sequence (overlong forms and surrogates are not valid).
std::int32_t NextCodePoint(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  int length;
  std::int32_t cp;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else {
    ++at;
    return -1;
  }
  if (at + std::size_t(length) > text.size()) {
    ++at;
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    const unsigned char next = byte(at + std::size_t(i));
    if ((next & 0xC0) != 0x80) {
      ++at;
      return -1;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  static constexpr std::int32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < Smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++at;
    return -1;
  }
  at += std::size_t(length);
  return cp;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();)
    if (NextCodePoint(text, at) < 0) return false;
  return true;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// A lone surrogate or a trailing odd byte becomes U+FFFD.
std::string Utf8FromUtf16Le(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto unit = [&](std::size_t i) {
    return std::uint32_t(static_cast<unsigned char>(bytes[i])) |
           (std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8);
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    std::uint32_t cp = unit(i);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
      const std::uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      } else {
        cp = 0xFFFD;
      }
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  if (i < bytes.size()) AppendUtf8(out, 0xFFFD);
  return out;
}

std::string Utf16LeFromUtf8(std::string_view text) {
  std::string out(Utf16LeMark);
  out.reserve(2 + text.size() * 2);
  const auto put = [&](std::uint32_t unit) {
    out += char(unit & 0xFF);
    out += char(unit >> 8);
  };
  for (std::size_t at = 0; at < text.size();) {
    std::int32_t cp = NextCodePoint(text, at);
    if (cp < 0) cp = 0xFFFD;
    if (cp >= 0x10000) {
      put(0xD800 + ((std::uint32_t(cp) - 0x10000) >> 10));
      put(0xDC00 + ((std::uint32_t(cp) - 0x10000) & 0x3FF));
    } else {
      put(std::uint32_t(cp));
    }
  }
  return out;
}

bool IsDoubleByteCodePage(unsigned codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

// Whether UTF-8 `text` holds a sequence of three or four bytes.
bool HasLongSequence(std::string_view text) {
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xF0) >= 0xE0) return true;
  return false;
}

// Calls `each` with every line of `text`, its line feed included.
template <class F>
void ForEachLine(std::string_view text, F each) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    each(text.substr(0, length));
    text.remove_prefix(length);
  }
}

}  // namespace

TProfileText DecodeProfileText(std::string_view bytes, unsigned codePage) {
  if (bytes.substr(0, Utf16LeMark.size()) == Utf16LeMark)
    return {Utf8FromUtf16Le(bytes.substr(Utf16LeMark.size())), TProfileEncoding::Utf16Le};
  if (codePage == 0) return {std::string(bytes), TProfileEncoding::Utf8};
  if (IsAscii(bytes)) return {std::string(bytes), TProfileEncoding::Ansi};
  if (bytes.substr(0, Utf8Mark.size()) == Utf8Mark) return {std::string(bytes), TProfileEncoding::Utf8};
  if (IsUtf8(bytes)) {
    // Many Korean (and Chinese, Japanese) double-byte characters happen to
    // form valid two-byte UTF-8 ("황" is C8 B2 in CP949), while those scripts
    // written in UTF-8 take three bytes a character. Bytes whose every
    // sequence is two bytes long and that are text of a double-byte code page
    // are that code page.
    if (!IsDoubleByteCodePage(codePage) || HasLongSequence(bytes)) return {std::string(bytes), TProfileEncoding::Utf8};
    if (auto text = Utf8FromCodePage(bytes, codePage)) return {std::move(*text), TProfileEncoding::Ansi};
    return {std::string(bytes), TProfileEncoding::Utf8};
  }
  if (auto text = Utf8FromCodePage(bytes, codePage)) return {std::move(*text), TProfileEncoding::Ansi};
  // Some line is no text of the code page (a damaged comment, say): each line
  // that is is read as such, the others keep their bytes and are written back
  // unchanged.
  std::string text;
  ForEachLine(bytes, [&](std::string_view line) {
    if (IsAscii(line)) {
      text += line;
    } else if (auto decoded = Utf8FromCodePage(line, codePage); decoded && IsUtf8(*decoded)) {
      text += *decoded;
    } else {
      text += line;
    }
  });
  return {std::move(text), TProfileEncoding::Ansi};
}

std::string EncodeProfileText(std::string_view utf8, TProfileEncoding& encoding, unsigned codePage) {
  switch (encoding) {
    case TProfileEncoding::Utf8:
      return std::string(utf8);
    case TProfileEncoding::Ansi: {
      if (IsAscii(utf8)) return std::string(utf8);
      if (auto bytes = CodePageFromUtf8(utf8, codePage)) return std::move(*bytes);
      // Line by line: a line kept as bytes when it was read goes back as it
      // was; a line the code page cannot hold turns the file into UTF-16.
      std::string bytes;
      bool whole = true;
      ForEachLine(utf8, [&](std::string_view line) {
        if (!whole) return;
        if (!IsUtf8(line)) {
          bytes += line;
        } else if (auto encoded = CodePageFromUtf8(line, codePage)) {
          bytes += *encoded;
        } else {
          whole = false;
        }
      });
      if (whole) return bytes;
      encoding = TProfileEncoding::Utf16Le;
      return Utf16LeFromUtf8(utf8);
    }
    case TProfileEncoding::Utf16Le:
      return Utf16LeFromUtf8(utf8);
  }
  return std::string(utf8);
}
