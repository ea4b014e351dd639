// The encodings a configuration file comes in, and the way back.
//
// On Windows the file is a profile file: the system's profile functions write
// it in the system's ANSI code page (CP949 on a Korean Windows), or in UTF-16
// LE when it starts with that byte-order mark; an editor may have saved it as
// UTF-8. The store works on UTF-8 and writes a file back in the encoding it
// came in, so a booth's existing file keeps working with whatever else reads
// it. Where the system has no ANSI code page (code page 0) files are UTF-8 and
// their bytes are taken as they are.
#pragma once

#include <string>
#include <string_view>

enum class TProfileEncoding {
  Utf8,     // as it stands (a UTF-8 byte-order mark stays part of the text)
  Utf16Le,  // with its byte-order mark
  Ansi,     // the code page's bytes; plain ASCII counts as this where there is a code page
};

struct TProfileText {
  std::string Utf8;
  TProfileEncoding Encoding = TProfileEncoding::Utf8;
};

// UTF-16 LE (byte-order mark), then UTF-8 (byte-order mark or valid UTF-8),
// then `codePage`. Bytes that are none of these are kept as they are.
TProfileText DecodeProfileText(std::string_view bytes, unsigned codePage);

// The bytes of `utf8` in `encoding`. A text the code page cannot hold turns the
// file into UTF-16 LE with its byte-order mark, which the profile functions
// read too; `encoding` says so afterwards.
std::string EncodeProfileText(std::string_view utf8, TProfileEncoding& encoding, unsigned codePage);
