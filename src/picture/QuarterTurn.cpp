#include "picture/QuarterTurn.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define SULO_QUARTER_TURN_SSE2 1
#endif

namespace {

// The turn works in bands of Tile source rows. In the cache, a band is turned
// in tiles of Tile x Tile pixels: a tile's source lines and its destination
// lines stay in the first-level cache while it is turned, so each cache line
// is fetched once.
constexpr int Tile = 32;

// Destination column for source row y.
inline std::size_t Column(int y, int height, bool mirror) {
  return static_cast<std::size_t>(mirror ? y : height - 1 - y);
}

void TurnScalar(const std::uint32_t* src, int x0, int x1, int y0, int y1, int height, std::size_t srcStride,
                std::uint32_t* dst, std::size_t dstStride, bool mirror) {
  for (int y = y0; y < y1; ++y) {
    const std::uint32_t* row = src + static_cast<std::size_t>(y) * srcStride;
    const std::size_t column = Column(y, height, mirror);
    for (int x = x0; x < x1; ++x) dst[static_cast<std::size_t>(x) * dstStride + column] = row[x];
  }
}

#ifdef SULO_QUARTER_TURN_SSE2
// The 4 x 4 block whose top left source pixel is (x, y): four source rows
// loaded, transposed in registers and stored as four destination rows,
// streamed past the cache when `Stream`. Turning clockwise, the rows are read
// bottom first, so that the bottom one lands leftmost.
template <bool Stream>
inline void Block(const std::uint32_t* src, int x, int y, int height, std::size_t srcStride, std::uint32_t* dst,
                  std::size_t dstStride, bool mirror) {
  const int first = mirror ? y : y + 3;
  const std::ptrdiff_t step = mirror ? static_cast<std::ptrdiff_t>(srcStride) : -static_cast<std::ptrdiff_t>(srcStride);
  const std::uint32_t* r = src + static_cast<std::size_t>(first) * srcStride + x;
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + step));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 2 * step));
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 3 * step));
  const __m128i ab0 = _mm_unpacklo_epi32(a, b);  // a0 b0 a1 b1
  const __m128i cd0 = _mm_unpacklo_epi32(c, d);
  const __m128i ab2 = _mm_unpackhi_epi32(a, b);  // a2 b2 a3 b3
  const __m128i cd2 = _mm_unpackhi_epi32(c, d);
  const __m128i column[4] = {_mm_unpacklo_epi64(ab0, cd0), _mm_unpackhi_epi64(ab0, cd0), _mm_unpacklo_epi64(ab2, cd2),
                             _mm_unpackhi_epi64(ab2, cd2)};
  std::uint32_t* out = dst + static_cast<std::size_t>(x) * dstStride + Column(first, height, mirror);
  for (int i = 0; i < 4; ++i) {
    auto* at = reinterpret_cast<__m128i*>(out + static_cast<std::size_t>(i) * dstStride);
    if constexpr (Stream)
      _mm_stream_si128(at, column[i]);
    else
      _mm_storeu_si128(at, column[i]);
  }
}

// Source rows y0..y1 and columns x0..x1, both spans multiples of 4, tile by
// tile. While a tile is turned, the destination lines of the next one are
// asked for: they lie a row of the result apart, a pattern the processor does
// not foresee, and each would otherwise be waited for at its first store.
void Tiles(const std::uint32_t* src, int x0, int x1, int y0, int y1, int height, std::size_t srcStride,
           std::uint32_t* dst, std::size_t dstStride, bool mirror) {
  const std::size_t left = std::min(Column(y0, height, mirror), Column(y1 - 1, height, mirror));
  const std::size_t right = std::max(Column(y0, height, mirror), Column(y1 - 1, height, mirror));
  for (int t = x0; t < x1; t += Tile) {
    for (int x = t + Tile; x < std::min(t + 2 * Tile, x1); ++x) {
      const std::uint32_t* row = dst + static_cast<std::size_t>(x) * dstStride;
      for (std::size_t c = left; c < right + 16; c += 16)
        _mm_prefetch(reinterpret_cast<const char*>(row + std::min(c, right)), _MM_HINT_T0);
    }
    for (int y = y0; y < y1; y += 4)
      for (int x = t; x < std::min(t + Tile, x1); x += 4)
        Block<false>(src, x, y, height, srcStride, dst, dstStride, mirror);
  }
}

// The same past the cache: along the source four columns at a time, each down
// all the rows, so that each destination row gets its pixels in one run and
// the processor's write-combining buffers send out whole lines.
void ColumnsStreamed(const std::uint32_t* src, int x0, int x1, int y0, int y1, int height, std::size_t srcStride,
                     std::uint32_t* dst, std::size_t dstStride, bool mirror) {
  for (int x = x0; x < x1; x += 4)
    for (int y = y0; y < y1; y += 4) Block<true>(src, x, y, height, srcStride, dst, dstStride, mirror);
  // Streamed stores are weakly ordered: fence them before the bitmap is read.
  _mm_sfence();
}
#endif

}  // namespace

void QuarterTurn(const std::uint32_t* src, int width, int height, std::size_t srcStride, std::uint32_t* dst,
                 std::size_t dstStride, bool mirror, bool pastCache) {
#ifdef SULO_QUARTER_TURN_SSE2
  // Streamed only where every destination row gets whole 64-byte lines: a
  // line written in part would be read in after all, and more slowly.
  const bool stream =
      pastCache && height % 16 == 0 && dstStride % 16 == 0 && reinterpret_cast<std::uintptr_t>(dst) % 64 == 0;
  const int xs = width & ~3;
#else
  (void)pastCache;
#endif
  // A band of Tile rows at a time: its part in whole 4 x 4 blocks, then its
  // leftover right columns and bottom rows one pixel at a time.
  for (int y0 = 0; y0 < height; y0 += Tile) {
    const int y1 = std::min(y0 + Tile, height);
#ifdef SULO_QUARTER_TURN_SSE2
    const int ys = y0 + ((y1 - y0) & ~3);
    if (xs > 0 && ys > y0)
      (stream ? ColumnsStreamed : Tiles)(src, 0, xs, y0, ys, height, srcStride, dst, dstStride, mirror);
    TurnScalar(src, xs, width, y0, ys, height, srcStride, dst, dstStride, mirror);
    TurnScalar(src, 0, width, ys, y1, height, srcStride, dst, dstStride, mirror);
#else
    TurnScalar(src, 0, width, y0, y1, height, srcStride, dst, dstStride, mirror);
#endif
  }
}
