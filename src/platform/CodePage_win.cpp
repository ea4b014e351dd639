/*
 * Converts between a Windows code page and UTF-8 through UTF-16 with the system's own tables; each
 * direction fails on the whole text rather than replacing a single character.
 */
#include "platform/CodePage.h"

#include <windows.h>

#include "platform/WideText.h"

unsigned SystemAnsiCodePage() { return GetACP(); }

std::optional<std::string> Utf8FromCodePage(std::string_view bytes, unsigned codePage) {
  // Empty input is answered here, because a zero-length call returns 0, which below means failure.
  if (bytes.empty()) return std::string();
  const int size = int(bytes.size());
  // A first call without a buffer only measures; MB_ERR_INVALID_CHARS makes bytes that are not
  // valid in the code page fail the call.
  const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(std::size_t(length), L'\0');
  if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length) != length)
    return std::nullopt;
  return Utf8FromWide(wide);
}

std::optional<std::string> CodePageFromUtf8(std::string_view text, unsigned codePage) {
  if (text.empty()) return std::string();
  // UTF-8 text is already in the target form.
  if (codePage == CP_UTF8) return std::string(text);
  const std::wstring wide = WideFromUtf8(text);
  const int size = int(wide.size());
  // No best-fit mapping: a character the code page lacks must be found out,
  // not turned into a look-alike.
  BOOL lossy = FALSE;
  const int length =
      WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &lossy);
  if (length <= 0 || lossy) return std::nullopt;
  std::string bytes(std::size_t(length), '\0');
  if (WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, bytes.data(), length, nullptr,
                          &lossy) != length ||
      lossy)
    return std::nullopt;
  return bytes;
}
