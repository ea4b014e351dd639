// The stand-in EDSDK.dll's companion, EdsImage.dll: a library of its own that
// the stand-in imports, as the maker's EDSDK.dll imports the DLLs it ships
// with, so that a booth folder lacking it fails to load EDSDK.dll the same
// way. It does nothing but answer its version.
#pragma once

#if defined(SULO_STANDIN_COMPANION_BUILD)
#define SULO_STANDIN_COMPANION_API __declspec(dllexport)
#else
#define SULO_STANDIN_COMPANION_API __declspec(dllimport)
#endif

constexpr int kStandinCompanionVersion = 1;

extern "C" SULO_STANDIN_COMPANION_API int StandinCompanionVersion();
