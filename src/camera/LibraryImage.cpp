#include "camera/LibraryImage.h"

#include <cstddef>

namespace {

// The layout this reader needs of the format, in bytes.
constexpr std::size_t kDosNewHeaderOffset = 0x3C;  // e_lfanew
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kImportDescriptorSize = 20;
constexpr std::size_t kImportDirectory = 1;  // its index among the data directories
// Far more than any library imports from; a table running on past it is
// damaged, not long.
constexpr std::size_t kMaxImports = 4096;
constexpr std::size_t kMaxNameLength = 260;

class TReader {
 public:
  explicit TReader(std::span<const std::uint8_t> bytes) : FBytes(bytes) {}

  bool Has(std::size_t offset, std::size_t size) const {
    return offset <= FBytes.size() && size <= FBytes.size() - offset;
  }
  std::optional<std::uint16_t> U16(std::size_t offset) const {
    if (!Has(offset, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(FBytes[offset] | FBytes[offset + 1] << 8);
  }
  std::optional<std::uint32_t> U32(std::size_t offset) const {
    if (!Has(offset, 4)) return std::nullopt;
    return static_cast<std::uint32_t>(FBytes[offset]) | static_cast<std::uint32_t>(FBytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(FBytes[offset + 2]) << 16 | static_cast<std::uint32_t>(FBytes[offset + 3]) << 24;
  }
  // A NUL-terminated name lying wholly in the bytes.
  std::optional<std::string> Name(std::size_t offset) const {
    std::string name;
    for (std::size_t i = offset; i < FBytes.size() && name.size() <= kMaxNameLength; ++i) {
      if (FBytes[i] == 0) return name.empty() ? std::nullopt : std::optional<std::string>(name);
      name.push_back(static_cast<char>(FBytes[i]));
    }
    return std::nullopt;
  }

 private:
  std::span<const std::uint8_t> FBytes;
};

struct TSection {
  std::uint32_t Address = 0;  // relative to the image's base once loaded
  std::uint32_t Size = 0;
  std::uint32_t FileOffset = 0;
  std::uint32_t FileSize = 0;
};

// Where in the file the loaded image's address `rva` comes from.
std::optional<std::size_t> FileOffset(const std::vector<TSection>& sections, std::uint32_t rva) {
  for (const TSection& section : sections) {
    const std::uint32_t extent = section.Size > section.FileSize ? section.Size : section.FileSize;
    if (rva < section.Address || rva - section.Address >= extent) continue;
    const std::uint32_t within = rva - section.Address;
    // Past the section's bytes in the file the loader fills in zeros: no
    // table or name of the file lies there.
    if (within >= section.FileSize) return std::nullopt;
    return static_cast<std::size_t>(section.FileOffset) + within;
  }
  return std::nullopt;
}

}  // namespace

std::optional<TLibraryImage> ReadLibraryImage(std::span<const std::uint8_t> bytes) {
  const TReader file(bytes);
  if (file.U16(0) != 0x5A4D) return std::nullopt;  // "MZ"
  const std::optional<std::uint32_t> peOffset = file.U32(kDosNewHeaderOffset);
  if (!peOffset || file.U32(*peOffset) != 0x00004550) return std::nullopt;  // "PE\0\0"
  const std::size_t coff = static_cast<std::size_t>(*peOffset) + 4;
  const std::optional<std::uint16_t> machine = file.U16(coff);
  const std::optional<std::uint16_t> sectionCount = file.U16(coff + 2);
  const std::optional<std::uint16_t> optionalSize = file.U16(coff + 16);
  if (!machine || !sectionCount || !optionalSize) return std::nullopt;

  const std::size_t optional = coff + kCoffHeaderSize;
  const std::optional<std::uint16_t> magic = file.U16(optional);
  std::size_t directoryCountAt = 0;
  if (magic == kMagicPe32)
    directoryCountAt = 92;
  else if (magic == kMagicPe32Plus)
    directoryCountAt = 108;
  else
    return std::nullopt;
  const std::optional<std::uint32_t> directoryCount = file.U32(optional + directoryCountAt);
  if (!directoryCount) return std::nullopt;
  // Each data directory is an address and a size; only the import table's is
  // read, and it must lie within the optional header.
  const std::size_t importEntry = directoryCountAt + 4 + kImportDirectory * 8;
  const bool hasImportEntry = *directoryCount > kImportDirectory;
  if (hasImportEntry && (importEntry + 8 > *optionalSize || !file.Has(optional + importEntry, 8))) return std::nullopt;

  std::vector<TSection> sections;
  const std::size_t sectionTable = optional + *optionalSize;
  for (std::size_t i = 0; i < *sectionCount; ++i) {
    const std::size_t at = sectionTable + i * kSectionHeaderSize;
    if (!file.Has(at, kSectionHeaderSize)) return std::nullopt;
    sections.push_back({*file.U32(at + 12), *file.U32(at + 8), *file.U32(at + 20), *file.U32(at + 16)});
  }

  TLibraryImage image;
  image.Machine = *machine;
  if (!hasImportEntry) return image;
  const std::uint32_t importTable = *file.U32(optional + importEntry);
  if (importTable == 0) return image;  // imports nothing
  const std::optional<std::size_t> table = FileOffset(sections, importTable);
  if (!table) return std::nullopt;
  for (std::size_t i = 0;; ++i) {
    if (i == kMaxImports) return std::nullopt;
    const std::size_t descriptor = *table + i * kImportDescriptorSize;
    if (!file.Has(descriptor, kImportDescriptorSize)) return std::nullopt;
    const std::uint32_t nameAddress = *file.U32(descriptor + 12);
    // The table ends with a descriptor of zeros; its name is the field that
    // every real entry has.
    if (nameAddress == 0) break;
    const std::optional<std::size_t> nameAt = FileOffset(sections, nameAddress);
    if (!nameAt) return std::nullopt;
    std::optional<std::string> name = file.Name(*nameAt);
    if (!name) return std::nullopt;
    image.Imports.push_back(std::move(*name));
  }
  return image;
}
