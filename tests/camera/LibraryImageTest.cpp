/*
 * Checks that ReadLibraryImage pulls the machine kind and the imported library names, in file
 * order, out of images built by TLibraryImageBuilder, and that it refuses bad input. Each case
 * sets fields on a fresh builder, takes its bytes, and may then patch those bytes or change the
 * builder and rebuild. The expected result is either a filled optional whose Machine and Imports
 * match what the builder was given, or an empty optional. The cases cover a table of machine
 * kinds, a directory table too short to hold the import entry, every truncated prefix of a good
 * file, and targeted damage.
 */
#include <gtest/gtest.h>

#include "LibraryImageBuilder.h"
#include "camera/LibraryImage.h"

namespace {

TEST(LibraryImageTest, ReadsTheMachineAndTheImportedLibrariesInOrder) {
  // One case: a name printed on failure, the machine and header kind handed to the builder, and
  // the import list expected back exactly as given.
  struct TRow {
    const char* Name;
    std::uint16_t Machine;
    bool Pe32Plus;
    std::vector<std::string> Imports;
  };
  const TRow rows[] = {
      {"64-bit, PE32+", kMachineAmd64, true, {"KERNEL32.dll", "EdsImage.dll", "msvcrt.dll"}},
      {"32-bit, PE32", kMachineI386, false, {"EdsImage.dll", "KERNEL32.dll"}},
      {"imports nothing", kMachineAmd64, true, {}},
  };
  // Each row uses a new builder, so no setting from an earlier row carries over.
  for (const TRow& row : rows) {
    TLibraryImageBuilder builder;
    builder.Machine = row.Machine;
    builder.Pe32Plus = row.Pe32Plus;
    builder.Imports = row.Imports;
    const std::optional<TLibraryImage> image = ReadLibraryImage(builder.Bytes());
    // ASSERT returns from the whole test, so the rows after a file that fails to parse are skipped
    // rather than dereferencing an empty optional.
    ASSERT_TRUE(image) << row.Name;
    EXPECT_EQ(image->Machine, row.Machine) << row.Name;
    // Vector equality checks order and exact spelling, so KERNEL32.dll listed before EdsImage.dll
    // must come back in that order.
    EXPECT_EQ(image->Imports, row.Imports) << row.Name;
  }
}

TEST(LibraryImageTest, AFileWithoutTheImportDirectoryImportsNothing) {
  TLibraryImageBuilder builder;
  builder.Imports = {"KERNEL32.dll"};
  builder.DirectoryCount = 1;  // the export table's entry only
  // The builder still writes the import names, but with one directory entry the reader never finds
  // them, and it must succeed with an empty list rather than fail.
  const std::optional<TLibraryImage> image = ReadLibraryImage(builder.Bytes());
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->Imports.empty());
}

TEST(LibraryImageTest, EveryShorterPrefixOfTheFileIsRefused) {
  TLibraryImageBuilder builder;
  builder.Imports = {"KERNEL32.dll", "EdsImage.dll"};
  const std::vector<std::uint8_t> bytes = builder.Bytes();
  // The whole file must parse first; otherwise refusing every prefix would prove nothing.
  ASSERT_TRUE(ReadLibraryImage(bytes));
  // Sizes run from 0 to bytes.size() - 1, so both the empty span and the file missing only its
  // last byte are refused.
  for (std::size_t size = 0; size < bytes.size(); ++size)
    EXPECT_FALSE(ReadLibraryImage(std::span(bytes.data(), size))) << "cut to " << size << " bytes";
}

TEST(LibraryImageTest, DamagedFilesAreRefused) {
  struct TRow {
    const char* Name;
    // Damage gets the builder as well as its bytes: some rows patch bytes in place, others change
    // builder fields and replace the bytes with a rebuild.
    void (*Damage)(TLibraryImageBuilder&, std::vector<std::uint8_t>&);
  };
  const TRow rows[] = {
      {"no MZ mark", [](TLibraryImageBuilder&, std::vector<std::uint8_t>& b) { b[0] = 'X'; }},
      {"no PE signature", [](TLibraryImageBuilder&, std::vector<std::uint8_t>& b) { b[0x41] = 'X'; }},
      {"PE header offset past the end", [](TLibraryImageBuilder&, std::vector<std::uint8_t>& b) { b[0x3F] = 0x7F; }},
      {"unknown optional header kind", [](TLibraryImageBuilder&, std::vector<std::uint8_t>& b) { b[0x58] = 0x07; }},
      {"a name's address in no section",
       [](TLibraryImageBuilder& l, std::vector<std::uint8_t>& b) {
         // Moves the first import name's address so far that, per the row's name, no section
         // covers it.
         l.FirstNameShift = 0x10000;
         b = l.Bytes();
       }},
      {"a name's address in the part the file does not hold",
       [](TLibraryImageBuilder& l, std::vector<std::uint8_t>& b) {
         // The slack and a shift of 0x60 together, per the row's name, place the name's address
         // inside the section but past the bytes the file stores.
         l.SectionVirtualSlack = 0x100;
         l.FirstNameShift = 0x60;
         b = l.Bytes();
       }},
      {"an address below the section",
       [](TLibraryImageBuilder& l, std::vector<std::uint8_t>& b) {
         // A negative shift puts the address before the section's start.
         l.FirstNameShift = -0x800;
         b = l.Bytes();
       }},
      {"the names' last zero overwritten", [](TLibraryImageBuilder&, std::vector<std::uint8_t>& b) { b.back() = 'x'; }},
  };
  for (const TRow& row : rows) {
    TLibraryImageBuilder builder;
    builder.Imports = {"KERNEL32.dll", "EdsImage.dll"};
    std::vector<std::uint8_t> bytes = builder.Bytes();
    // Rows that patch bytes do so on an image just shown to parse in the test above, so each row
    // fails for its own damage only.
    row.Damage(builder, bytes);
    EXPECT_FALSE(ReadLibraryImage(bytes)) << row.Name;
  }
}

}  // namespace
