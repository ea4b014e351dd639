// Text in the system's legacy code page ("ANSI"), as Windows' profile
// functions write narrow text into configuration files.
//
// A code page is named by its Windows number (949: Korean, 1252: Western
// European, 65001: UTF-8). Windows converts with its own tables; elsewhere the
// C library's iconv does, so the same files can be checked on any machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The code page the system's profile functions use for narrow text; 0 where
// there is none (configuration files are UTF-8 there).
unsigned SystemAnsiCodePage();

// `bytes` in `codePage` as UTF-8; nothing when they are not text of that code
// page or the code page is unknown here.
std::optional<std::string> Utf8FromCodePage(std::string_view bytes, unsigned codePage);

// UTF-8 `text` in `codePage`; nothing when a character has no place in it
// (nothing is replaced by a look-alike or a question mark).
std::optional<std::string> CodePageFromUtf8(std::string_view text, unsigned codePage);
