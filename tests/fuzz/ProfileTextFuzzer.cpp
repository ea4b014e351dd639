// Any bytes as a configuration file on a Korean Windows (code page 949) and
// where there is no code page: decoding never fails, and what the bytes read
// as is written back stably (a second save gives the bytes of the first).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "configuration/ProfileText.h"

namespace {

std::string Save(std::string_view bytes, unsigned codePage) {
  TProfileText text = DecodeProfileText(bytes, codePage);
  return EncodeProfileText(text.Utf8, text.Encoding, codePage);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (unsigned codePage : {949u, 0u}) {
    const std::string first = Save(bytes, codePage);
    if (Save(first, codePage) != first) {
      std::fprintf(stderr, "a second save changed the file (code page %u)\n", codePage);
      std::abort();
    }
  }
  return 0;
}
