// What a Windows library file (a DLL in the Portable Executable format) says
// about itself: the processor it was built for and the libraries it imports
// when it is loaded. Read from the file's bytes alone, on any platform; no
// call of the system.
//
// The bytes come from outside the program (whatever file lies beside it), so
// every offset, count and name is checked against the file's end: a file cut
// short or damaged anywhere gives no image, never a read past the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The COFF header's machine field of the two kinds the program is built for.
constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineAmd64 = 0x8664;

struct TLibraryImage {
  std::uint16_t Machine = 0;
  // The libraries named in the import table, in its order, as written there
  // ("KERNEL32.dll"). Libraries it loads only when first called (delayed
  // imports) are not among them: their absence does not stop it loading.
  std::vector<std::string> Imports;
};

// Nullopt when the bytes are not a whole PE file of either kind (PE32 or
// PE32+), or its import table lies outside them.
std::optional<TLibraryImage> ReadLibraryImage(std::span<const std::uint8_t> bytes);
