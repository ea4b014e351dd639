// Which files a body sends for a shot, read from its image-quality code: the
// primary format sits in bits 20-23 and the secondary in bits 4-7, RAW as 6
// (a CR2, or a CR3 on newer bodies) and JPEG as 1. "RAW + Large Fine Jpeg"
// (0x00640013) brings both, "RAW" (0x0064FF0F) one RAW file only.
#pragma once

#include <cstdint>

struct TShotFiles {
  bool Raw = false, Jpeg = false;
};

constexpr TShotFiles FilesOfImageQuality(std::uint32_t code) {
  const std::uint32_t primary = (code >> 20) & 0xF, secondary = (code >> 4) & 0xF;
  return {primary == 6 || secondary == 6, primary == 1 || secondary == 1};
}
