// Builds the bytes of a small Windows library file for the tests of what is
// read from one: the headers, one section, an import table naming `Imports`
// and the names after it. The file ends with the last name's terminating zero,
// so any shorter prefix of it lacks something the reader needs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "camera/LibraryImage.h"

struct TLibraryImageBuilder {
  std::uint16_t Machine = kMachineAmd64;
  bool Pe32Plus = true;
  std::vector<std::string> Imports;
  std::uint32_t DirectoryCount = 16;
  // Where the section is loaded and how much of it the loader maps beyond
  // what the file holds.
  std::uint32_t SectionAddress = 0x1000;
  std::uint32_t SectionVirtualSlack = 0;
  // Added to the first import's name address (to point it elsewhere).
  std::int64_t FirstNameShift = 0;

  std::vector<std::uint8_t> Bytes() const {
    constexpr std::uint32_t peAt = 0x40;
    const std::uint16_t optionalSize = Pe32Plus ? 240 : 224;
    const std::uint32_t optionalAt = peAt + 4 + 20;
    const std::uint32_t sectionTableAt = optionalAt + optionalSize;
    const std::uint32_t sectionFileAt = 0x200;

    // The section: descriptors (and the closing zeros), then the names.
    std::vector<std::uint8_t> section((Imports.size() + 1) * 20, 0);
    for (std::size_t i = 0; i < Imports.size(); ++i) {
      std::uint32_t nameAddress = SectionAddress + static_cast<std::uint32_t>(section.size());
      if (i == 0) nameAddress = static_cast<std::uint32_t>(nameAddress + FirstNameShift);
      Put32(section, i * 20 + 12, nameAddress);
      Put32(section, i * 20 + 16, SectionAddress);  // first thunk: anywhere non-zero
      section.insert(section.end(), Imports[i].begin(), Imports[i].end());
      section.push_back(0);
    }

    std::vector<std::uint8_t> file(sectionFileAt, 0);
    file[0] = 'M';
    file[1] = 'Z';
    Put32(file, 0x3C, peAt);
    std::memcpy(&file[peAt], "PE\0\0", 4);
    Put16(file, peAt + 4, Machine);
    Put16(file, peAt + 6, 1);  // one section
    Put16(file, peAt + 20, optionalSize);
    Put16(file, optionalAt, Pe32Plus ? 0x20B : 0x10B);
    const std::uint32_t countAt = optionalAt + (Pe32Plus ? 108 : 92);
    Put32(file, countAt, DirectoryCount);
    if (!Imports.empty()) {
      Put32(file, countAt + 4 + 8, SectionAddress);  // the import table's address
      Put32(file, countAt + 4 + 12, static_cast<std::uint32_t>((Imports.size() + 1) * 20));
    }
    std::memcpy(&file[sectionTableAt], ".idata\0\0", 8);
    Put32(file, sectionTableAt + 8, static_cast<std::uint32_t>(section.size()) + SectionVirtualSlack);
    Put32(file, sectionTableAt + 12, SectionAddress);
    Put32(file, sectionTableAt + 16, static_cast<std::uint32_t>(section.size()));
    Put32(file, sectionTableAt + 20, sectionFileAt);
    file.insert(file.end(), section.begin(), section.end());
    return file;
  }

 private:
  static void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  static void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
};
