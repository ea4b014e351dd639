#include "platform/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace {

// Converts all of `in` or nothing; iconv stops at the first byte or character
// it cannot convert, which is what is wanted here.
std::optional<std::string> Convert(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(in.size() * 4 + 16, '\0');
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  bool ok = true;
  while (inLeft > 0) {
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) {
        const std::size_t done = std::size_t(outPtr - out.data());
        out.resize(out.size() * 2);
        outPtr = out.data() + done;
        outLeft = out.size() - done;
        continue;
      }
      ok = false;
      break;
    }
  }
  // A shift state left open at the end is closed (stateless pages write nothing).
  if (ok && iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) ok = false;
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(std::size_t(outPtr - out.data()));
  return out;
}

std::string IconvName(unsigned codePage) { return codePage == 65001 ? "UTF-8" : "CP" + std::to_string(codePage); }

}  // namespace

unsigned SystemAnsiCodePage() { return 0; }

std::optional<std::string> Utf8FromCodePage(std::string_view bytes, unsigned codePage) {
  if (codePage == 0) return std::nullopt;
  return Convert(bytes, "UTF-8", IconvName(codePage).c_str());
}

std::optional<std::string> CodePageFromUtf8(std::string_view text, unsigned codePage) {
  if (codePage == 0) return std::nullopt;
  return Convert(text, IconvName(codePage).c_str(), "UTF-8");
}
