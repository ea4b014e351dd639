// The saved file: the camera's coefficients turned, exactly, outside the
// marks' blocks; the marks there; the whole encode taken exactly where the
// camera's file cannot be turned exactly.
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <jpeglib.h>

#include "PictureTestUtil.h"
#include "picture/PictureComposer.h"
#include "picture/SavedPicture.h"

namespace {

// A picture with texture in every block, so that every coefficient counts.
QImage Textured(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  unsigned state = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      const int noise = int((state >> 16) & 31);
      image.setPixel(x, y, qRgb((x * 3 + noise) & 255, (y * 2 + 2 * noise) & 255, ((x + y) + noise) & 255));
    }
  return image;
}

// A JPEG written by libjpeg itself, for what TurboJPEG cannot make
// (arithmetic coding).
std::vector<std::uint8_t> ArithmeticJpeg(const QImage& image) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(image.width());
  info.image_height = JDIMENSION(image.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  info.arith_code = TRUE;
  jpeg_start_compress(&info, TRUE);
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

// A JPEG's coefficients as libjpeg reads them, per component.
struct TComponent {
  int HSamp = 0, VSamp = 0, Columns = 0, Rows = 0;
  std::vector<std::uint16_t> Quant;  // natural order
  std::vector<short> Blocks;         // Rows x Columns blocks of 64, natural order
  const short* Block(int bx, int by) const { return Blocks.data() + (std::size_t(by) * Columns + bx) * 64; }
};
struct TCoefficients {
  int Width = 0, Height = 0;
  std::vector<TComponent> Components;
};

TCoefficients ReadCoefficients(const std::vector<std::uint8_t>& jpeg) {
  TCoefficients out;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
  out.Width = int(info.image_width);
  out.Height = int(info.image_height);
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& ci = info.comp_info[c];
    TComponent component;
    component.HSamp = ci.h_samp_factor;
    component.VSamp = ci.v_samp_factor;
    component.Columns = int(ci.width_in_blocks);
    component.Rows = int(ci.height_in_blocks);
    for (int k = 0; k < 64; ++k) component.Quant.push_back(ci.quant_table->quantval[k]);
    for (JDIMENSION by = 0; by < ci.height_in_blocks; ++by) {
      JBLOCKARRAY row = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), arrays[c], by, 1, FALSE);
      for (JDIMENSION bx = 0; bx < ci.width_in_blocks; ++bx)
        component.Blocks.insert(component.Blocks.end(), row[0][bx], row[0][bx] + 64);
    }
    out.Components.push_back(std::move(component));
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

// Coefficient (v, u) of the camera's block that lands on block (bx, by) of
// the turned picture, at (v, u) there: a transpose moves block (i, j) to
// (j, i) and coefficient (v, u) to (u, v); the quarter turn then mirrors the
// columns, which negates the odd horizontal frequencies.
short TurnedCoefficient(const TComponent& camera, int turnedColumns, bool mirror, int bx, int by, int v, int u) {
  const int column = mirror ? bx : turnedColumns - 1 - bx;
  const short value = camera.Block(by, column)[u * 8 + v];
  return !mirror && (u % 2) ? short(-value) : value;
}

// The blocks of a component whose pixels a mark touches on the shown picture.
std::set<std::pair<int, int>> MarkBlocks(const std::vector<QRect>& marks, int sx, int sy, int columns, int rows) {
  std::set<std::pair<int, int>> blocks;
  for (const QRect& mark : marks)
    for (int by = 0; by < rows; ++by)
      for (int bx = 0; bx < columns; ++bx) {
        const QRect area(bx * 8 * sx, by * 8 * sy, 8 * sx, 8 * sy);
        if (area.intersects(mark)) blocks.insert({bx, by});
      }
  return blocks;
}

double MeanDifference(const QImage& a, const QImage& b, const QRect& area) {
  double sum = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * area.width() * area.height());
}

// The picture as a grey JPEG holds it: the JFIF luminance of each pixel.
QImage Luminance(const QImage& image) {
  QImage grey(image.size(), QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      const int l = int(std::lround(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p)));
      grey.setPixel(x, y, qRgb(l, l, l));
    }
  return grey;
}

struct TRow {
  const char* Name;
  int Sampling;  // TurboJPEG's; -1: arithmetic coded 4:2:0
  int Width, Height;
  bool Mirror;
  bool Lossless;  // expected
};

}  // namespace

TEST(SavedPicture, TurnedLosslesslyOutsideTheMarksAndWholeWhereItCannotBe) {
  const TRow rows[] = {
      {"4:2:2 whole blocks", TJSAMP_422, 192, 128, false, true},
      {"4:2:2 whole blocks, mirrored", TJSAMP_422, 192, 128, true, true},
      {"4:2:2 height not whole", TJSAMP_422, 192, 132, false, false},
      {"4:2:2 height not whole, mirrored", TJSAMP_422, 192, 132, true, true},
      {"4:2:2 width not whole", TJSAMP_422, 200, 128, false, true},
      {"4:2:0 whole blocks", TJSAMP_420, 192, 128, false, true},
      {"4:2:0 height half a block row short", TJSAMP_420, 192, 120, false, false},
      {"4:2:0 height not whole, mirrored", TJSAMP_420, 190, 123, true, true},
      {"4:4:4 whole blocks", TJSAMP_444, 184, 120, false, true},
      {"4:4:4 height not whole", TJSAMP_444, 184, 123, false, false},
      {"grey whole blocks", TJSAMP_GRAY, 184, 120, false, true},
      {"grey mirrored", TJSAMP_GRAY, 184, 121, true, true},
      {"arithmetic coding", -1, 192, 128, false, false},
  };
  TPictureMarks marks;
  marks.Left = PictureTest::Solid(8, 8, qRgb(230, 20, 20));
  marks.Right = PictureTest::Solid(8, 8, qRgb(20, 20, 230));
  marks.Width = marks.Height = 28;
  marks.Offset = 9;
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    QImage scene = Textured(row.Width, row.Height);
    if (row.Sampling == TJSAMP_GRAY) scene = scene.convertToFormat(QImage::Format_Grayscale8);
    const std::vector<std::uint8_t> camera =
        row.Sampling < 0 ? ArithmeticJpeg(scene) : PictureTest::Jpeg(scene, row.Sampling, 90);
    TPictureComposer composer;
    QImage shown;
    ASSERT_TRUE(composer.Compose(camera.data(), camera.size(), marks, row.Mirror, shown));
    const std::vector<QRect> rects = TPictureComposer::MarkRects(shown.width(), shown.height(), marks);
    ASSERT_EQ(rects.size(), 2u);

    const TSavedPicture saved = MakeSavedPicture(camera.data(), camera.size(), shown, row.Mirror, rects, 95);
    ASSERT_FALSE(saved.Jpeg.empty());
    EXPECT_EQ(saved.Lossless, row.Lossless) << saved.Fallback;
    EXPECT_EQ(saved.Fallback.empty(), row.Lossless) << saved.Fallback;

    const QImage decoded = PictureTest::Decode(saved.Jpeg);
    ASSERT_EQ(decoded.size(), shown.size());
    // The marks are on the saved picture, and it is the shown picture (a grey
    // file holds the marks' brightness only).
    const QImage expected = row.Sampling == TJSAMP_GRAY ? Luminance(shown) : shown;
    for (const QRect& mark : rects) EXPECT_LT(MeanDifference(decoded, expected, mark.adjusted(4, 4, -4, -4)), 6.0);
    EXPECT_LT(MeanDifference(decoded, expected, decoded.rect()), 4.0);

    const TCoefficients original = ReadCoefficients(camera);
    const TCoefficients turned = ReadCoefficients(saved.Jpeg);
    ASSERT_EQ(turned.Components.size(), original.Components.size());
    for (std::size_t c = 0; c < turned.Components.size(); ++c) {
      SCOPED_TRACE(c);
      const TComponent& before = original.Components[c];
      const TComponent& after = turned.Components[c];
      // The camera's chroma sampling, turned with the picture.
      EXPECT_EQ(after.HSamp, before.VSamp);
      EXPECT_EQ(after.VSamp, before.HSamp);
      if (!row.Lossless) continue;
      // The camera's quantization tables, turned.
      for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) ASSERT_EQ(after.Quant[v * 8 + u], before.Quant[u * 8 + v]);
      int hMax = 1, vMax = 1;
      for (const TComponent& each : turned.Components) {
        hMax = std::max(hMax, each.HSamp);
        vMax = std::max(vMax, each.VSamp);
      }
      const auto marked = MarkBlocks(rects, hMax / after.HSamp, vMax / after.VSamp, after.Columns, after.Rows);
      ASSERT_FALSE(marked.empty());
      int changed = 0, kept = 0;
      for (int by = 0; by < after.Rows; ++by)
        for (int bx = 0; bx < after.Columns; ++bx) {
          const bool underMark = marked.count({bx, by}) > 0;
          bool same = true;
          for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u)
              same = same && after.Block(bx, by)[v * 8 + u] ==
                                 TurnedCoefficient(before, after.Columns, row.Mirror, bx, by, v, u);
          if (underMark) {
            changed += !same;
          } else {
            kept += same;
            EXPECT_TRUE(same) << "block " << bx << "," << by << " outside the marks changed";
          }
        }
      EXPECT_GT(changed, 0);
      EXPECT_GT(kept, 0);
    }
  }
}

// Nothing to turn: the shown picture is still saved, whole.
TEST(SavedPicture, WithoutACameraFileTheShownPictureIsEncoded) {
  const QImage shown = Textured(120, 160);
  const TSavedPicture saved = MakeSavedPicture(nullptr, 0, shown, false, {}, 95);
  EXPECT_FALSE(saved.Lossless);
  EXPECT_FALSE(saved.Fallback.empty());
  const QImage decoded = PictureTest::Decode(saved.Jpeg);
  ASSERT_EQ(decoded.size(), shown.size());
  EXPECT_LT(MeanDifference(decoded, shown, shown.rect()), 4.0);
}
