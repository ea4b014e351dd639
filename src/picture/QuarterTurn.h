// The quarter turn of a 32-bit bitmap, the part of composing a picture that
// touches every pixel after the decoder.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the `width` x `height` bitmap `src` (rows `srcStride` pixels apart)
// into `dst`, which is `height` x `width` (rows `dstStride` pixels apart),
// turned a quarter turn clockwise; with `mirror` the result is also mirrored
// left to right, which makes it a plain transpose. The two must not overlap.
//
// With `pastCache` the turned pixels are written straight to memory instead
// of through the cache, for a bitmap too large to stay there: it spares
// reading each destination line in before it is overwritten. That is done
// only where whole 64-byte lines are written: `dst` and its stride on 64-byte
// lines and `height` a multiple of 16, as the composer arranges for a
// picture. Otherwise (and without SSE2) the pixels are written as usual.
void QuarterTurn(const std::uint32_t* src, int width, int height, std::size_t srcStride, std::uint32_t* dst,
                 std::size_t dstStride, bool mirror, bool pastCache = false);
