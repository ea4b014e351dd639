// TurboJPEG's pixel format for Qt's 32-bit bitmaps (Format_RGB32 and the
// ARGB32 ones): native-endian words 0xAARRGGBB. A decoder writing it fills the
// fourth byte with 0xFF, as Format_RGB32 requires.
#pragma once

#include <turbojpeg.h>

#include <QtGlobal>

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr int NativeXrgb = TJPF_BGRX;
#else
constexpr int NativeXrgb = TJPF_XRGB;
#endif
