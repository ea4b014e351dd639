// The saved file: the camera's coefficients turned, exactly, outside the
// marks' blocks; the marks there; the whole encode taken exactly where the
// camera's file cannot be turned exactly.
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include <jpeglib.h>

#include "PictureTestUtil.h"
#include "support/JpegCoefficients.h"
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

// `jpeg` with one block's DC coefficient set beyond what an 8-bit baseline
// file may hold (a decoder takes it; a baseline coder cannot write it).
std::vector<std::uint8_t> WithWideDc(const std::vector<std::uint8_t>& jpeg) {
  jpeg_decompress_struct in;
  jpeg_compress_struct out;
  jpeg_error_mgr errors;
  in.err = out.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&in);
  jpeg_create_compress(&out);
  jpeg_mem_src(&in, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&in, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&in);
  JBLOCKARRAY row = in.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&in), arrays[0], 2, 1, TRUE);
  row[0][2][0] = 1500;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&out, &buffer, &size);
  jpeg_copy_critical_parameters(&in, &out);
  jpeg_write_coefficients(&out, arrays);
  jpeg_finish_compress(&out);
  jpeg_destroy_compress(&out);
  jpeg_finish_decompress(&in);
  jpeg_destroy_decompress(&in);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

struct TRow {
  const char* Name;
  int Sampling;  // TurboJPEG's; -1: arithmetic coded 4:2:0; -2: 4:2:2 with a DC beyond baseline's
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
      {"a coefficient beyond baseline's", -2, 192, 128, false, false},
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
    const std::vector<std::uint8_t> camera = row.Sampling == -1   ? ArithmeticJpeg(scene)
                                             : row.Sampling == -2 ? WithWideDc(PictureTest::Jpeg(scene, TJSAMP_422, 90))
                                                                  : PictureTest::Jpeg(scene, row.Sampling, 90);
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

    const JpegCoefficients::TTurnCheck check =
        JpegCoefficients::CheckTurned(JpegCoefficients::Read(camera), JpegCoefficients::Read(saved.Jpeg), rects, row.Mirror);
    // The camera's chroma sampling, turned with the picture, either way.
    EXPECT_TRUE(check.SamplingTurned);
    if (!row.Lossless) continue;
    // The camera's quantization tables and coefficients, turned, but under the marks.
    EXPECT_TRUE(check.QuantTurned);
    EXPECT_EQ(check.ChangedOutside, 0);
    EXPECT_GT(check.Kept, 0);
    EXPECT_GT(check.ChangedUnder, 0);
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
