#include "picture/QuarterTurn.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct TTurnCase {
  const char* Name;
  int Width;
  int Height;
};

// Sizes around the band (32) and block (4) edges, so that both the whole
// blocks and the leftovers are covered.
const TTurnCase TurnCases[] = {
    {"OnePixel", 1, 1}, {"Thin", 3, 5},    {"OneTile", 32, 32},     {"TileAndEdges", 33, 65},
    {"Wide", 100, 37},  {"Tall", 37, 100}, {"BlockNotTile", 8, 12}, {"Strip", 203, 32}, {"ShortStrip", 203, 16},
};

// Where the turned pixels go: rows of any length with no wish to pass the
// cache; rows on 64-byte lines past the cache, as the composer lays a picture
// out (streamed wherever the height allows); and the same rows shifted by a
// pixel off their lines, where streamed stores must not be tried (they would
// fault on an address not 16-byte aligned).
enum class TLayout { Rows, Lines, OffLines };

const char* Name(TLayout layout) {
  switch (layout) {
    case TLayout::Lines:
      return "OnLines";
    case TLayout::OffLines:
      return "OffLines";
    default:
      return "";
  }
}

class QuarterTurnTest : public testing::TestWithParam<std::tuple<TTurnCase, bool, TLayout>> {};

// Every pixel lands where a clockwise turn (or, mirrored, a transpose) puts it,
// and nothing outside the destination rows is touched.
TEST_P(QuarterTurnTest, EveryPixelLandsInPlace) {
  const auto [c, mirror, layout] = GetParam();
  const std::size_t height = static_cast<std::size_t>(c.Height);
  const std::size_t srcStride = static_cast<std::size_t>(c.Width) + 3;
  const std::size_t dstStride = layout == TLayout::Rows ? height + 5 : (height + 15) / 16 * 16 + 16;
  std::vector<std::uint32_t> src(srcStride * height);
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint32_t>(i) * 2654435761u;
  constexpr std::uint32_t Padding = 0xDEADBEEF;
  std::vector<std::uint32_t> buffer(dstStride * static_cast<std::size_t>(c.Width) + 32, Padding);
  std::uint32_t* dst = buffer.data();
  while (reinterpret_cast<std::uintptr_t>(dst) % 64 != 0) ++dst;
  if (layout == TLayout::OffLines) ++dst;

  QuarterTurn(src.data(), c.Width, c.Height, srcStride, dst, dstStride, mirror, layout != TLayout::Rows);

  for (std::uint32_t* before = buffer.data(); before < dst; ++before) ASSERT_EQ(*before, Padding);
  for (int Y = 0; Y < c.Width; ++Y) {
    for (int X = 0; X < c.Height; ++X) {
      const int x = Y, y = mirror ? X : c.Height - 1 - X;
      ASSERT_EQ(dst[static_cast<std::size_t>(Y) * dstStride + static_cast<std::size_t>(X)],
                src[static_cast<std::size_t>(y) * srcStride + static_cast<std::size_t>(x)])
          << "at " << X << "," << Y;
    }
    for (std::size_t X = height; X < dstStride; ++X) ASSERT_EQ(dst[static_cast<std::size_t>(Y) * dstStride + X], Padding);
  }
  for (std::uint32_t* after = dst + dstStride * static_cast<std::size_t>(c.Width); after < buffer.data() + buffer.size();
       ++after)
    ASSERT_EQ(*after, Padding);
}

INSTANTIATE_TEST_SUITE_P(Sizes, QuarterTurnTest,
                         testing::Combine(testing::ValuesIn(TurnCases), testing::Bool(),
                                          testing::Values(TLayout::Rows, TLayout::Lines, TLayout::OffLines)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).Name) +
                                  (std::get<1>(info.param) ? "Mirrored" : "Turned") + Name(std::get<2>(info.param));
                         });

}  // namespace
