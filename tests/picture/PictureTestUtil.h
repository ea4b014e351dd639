// JPEG bytes of known content for the composer's tests.
#pragma once

#include <turbojpeg.h>

#include <QImage>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace PictureTest {

// `image` (any format) encoded by the codec itself, so the tests do not depend
// on Qt's image plugins.
inline std::vector<std::uint8_t> Jpeg(const QImage& image, int subsampling = TJSAMP_444, int quality = 95,
                                      int flags = 0) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  tjhandle handle = tjInitCompress();
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const int result = tjCompress2(handle, rgb.constBits(), rgb.width(), static_cast<int>(rgb.bytesPerLine()),
                                 rgb.height(), TJPF_BGRX, &buffer, &size, subsampling, quality, flags);
  tjDestroy(handle);
  if (result != 0) throw std::runtime_error("test JPEG not made");
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  tjFree(buffer);
  return bytes;
}

// JPEG bytes decoded by the codec; a null image when they are none.
inline QImage Decode(const std::vector<std::uint8_t>& jpeg) {
  tjhandle handle = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  QImage image;
  if (tjDecompressHeader3(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height,
                          &subsampling, &colourspace) == 0) {
    image = QImage(width, height, QImage::Format_RGB32);
    if (tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), image.bits(), width,
                      static_cast<int>(image.bytesPerLine()), height, TJPF_BGRX, 0) != 0)
      image = QImage();
  }
  tjDestroy(handle);
  return image;
}

// The mean of each channel over `area`, as a colour.
inline QRgb Mean(const QImage& image, const QRect& area) {
  long long sum[3] = {};
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb c = image.pixel(x, y);
      sum[0] += qRed(c);
      sum[1] += qGreen(c);
      sum[2] += qBlue(c);
    }
  const long long n = static_cast<long long>(area.width()) * area.height();
  return qRgb(static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n));
}

inline QImage Solid(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

// Four quadrants of different colours, split at the middle.
inline QImage Quadrants(int width, int height, const QRgb (&colours)[4]) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, colours[(y >= height / 2) * 2 + (x >= width / 2)]);
  return image;
}

inline bool Near(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

}  // namespace PictureTest
