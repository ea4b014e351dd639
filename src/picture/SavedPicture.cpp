#include "picture/SavedPicture.h"

#include <turbojpeg.h>

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

#include "picture/NativePixels.h"

namespace {

// ---------------------------------------------------------------- the camera file's header

// What the turn needs to know of the camera's file, from its headers.
struct TCameraLayout {
  int Width = 0, Height = 0;
  int Components = 0;
  bool Arithmetic = false;
  bool YCbCrOrGrey = false;
  std::array<int, 4> HSamp{}, VSamp{};
  std::array<std::array<std::uint16_t, 64>, 4> Quant{};  // natural order, per component
  bool HasQuant[4] = {};
};

struct TJpegErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

[[noreturn]] void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<TJpegErrors*>(info->err)->Jump, 1); }
void Quiet(j_common_ptr) {}

bool ReadLayout(const std::uint8_t* jpeg, std::size_t size, TCameraLayout& layout) {
  // Only plain C objects live between setjmp and a possible longjmp.
  jpeg_decompress_struct info;
  TJpegErrors errors;
  info.err = jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = OnJpegError;
  errors.Manager.output_message = Quiet;
  if (setjmp(errors.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  layout.Width = static_cast<int>(info.image_width);
  layout.Height = static_cast<int>(info.image_height);
  layout.Components = info.num_components;
  layout.Arithmetic = info.arith_code;
  layout.YCbCrOrGrey = (info.jpeg_color_space == JCS_YCbCr && info.num_components == 3) ||
                       (info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1);
  for (int c = 0; c < std::min(info.num_components, 4); ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    layout.HSamp[c] = component.h_samp_factor;
    layout.VSamp[c] = component.v_samp_factor;
    const JQUANT_TBL* table =
        component.quant_tbl_no >= 0 && component.quant_tbl_no < NUM_QUANT_TBLS ? info.quant_tbl_ptrs[component.quant_tbl_no] : nullptr;
    layout.HasQuant[c] = table != nullptr;
    if (table)
      for (int k = 0; k < 64; ++k) layout.Quant[c][k] = table->quantval[k];
  }
  jpeg_destroy_decompress(&info);
  return true;
}

// ---------------------------------------------------------------- the marks' blocks

// Everything the coefficient filter needs: the turned picture's layout (the
// camera's turned: sampling factors and quantization tables transposed), the
// shown bitmap and the blocks to encode afresh.
struct TMarkBlocks {
  const QImage* Shown = nullptr;
  std::vector<QRect> Marks;
  int Components = 0;
  int HMax = 1, VMax = 1;
  std::array<int, 4> HSamp{}, VSamp{};
  std::array<std::array<float, 64>, 4> Quant{};  // natural order, of the turned picture
  std::array<std::array<float, 8>, 8> Cosine{};  // Cosine[x][u] = C(u)/2 cos((2x+1)u pi/16)
  // A coefficient outside what an 8-bit baseline file can code was met (a
  // damaged or unusual file decodes with some): the file cannot be written.
  bool OutOfRange = false;
};

// The widest coefficients an 8-bit baseline file codes: DC in [-1024, 1023]
// (so that the difference of two stays within its eleven bits), AC within
// ten bits.
constexpr int MaxDc = 1023, MinDc = -1024, MaxAc = 1023;

bool InRange(const short* block) {
  if (block[0] > MaxDc || block[0] < MinDc) return false;
  for (int k = 1; k < 64; ++k)
    if (block[k] > MaxAc || block[k] < -MaxAc) return false;
  return true;
}

// One sample of component `c` (0: Y, 1: Cb, 2: Cr) of an RGB32 pixel, level
// shifted, as a JFIF encoder computes it.
float Sample(QRgb pixel, int c) {
  const float r = float(qRed(pixel)), g = float(qGreen(pixel)), b = float(qBlue(pixel));
  switch (c) {
    case 0:
      return 0.299f * r + 0.587f * g + 0.114f * b - 128.0f;
    case 1:
      return -0.168736f * r - 0.331264f * g + 0.5f * b;
    default:
      return 0.5f * r - 0.418688f * g - 0.081312f * b;
  }
}

// The quantized coefficients, in natural order, of block (bx, by) of
// component `c`, from the shown bitmap: each sample the mean of the pixels
// it covers (edge pixels repeated past the picture, as an encoder pads).
void EncodeBlock(const TMarkBlocks& blocks, int c, int bx, int by, short* out) {
  const QImage& shown = *blocks.Shown;
  const int sx = blocks.HMax / blocks.HSamp[c], sy = blocks.VMax / blocks.VSamp[c];
  float samples[8][8];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      float sum = 0;
      for (int py = 0; py < sy; ++py) {
        const int row = std::clamp((by * 8 + y) * sy + py, 0, shown.height() - 1);
        const auto* line = reinterpret_cast<const QRgb*>(shown.constScanLine(row));
        for (int px = 0; px < sx; ++px)
          sum += Sample(line[std::clamp((bx * 8 + x) * sx + px, 0, shown.width() - 1)], c);
      }
      samples[y][x] = sum / float(sx * sy);
    }
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      float sum = 0;
      for (int y = 0; y < 8; ++y) {
        float row = 0;
        for (int x = 0; x < 8; ++x) row += samples[y][x] * blocks.Cosine[x][u];
        sum += row * blocks.Cosine[y][v];
      }
      const long value = std::lround(sum / blocks.Quant[c][v * 8 + u]);
      out[v * 8 + u] = static_cast<short>(v == 0 && u == 0 ? std::clamp<long>(value, MinDc, MaxDc)
                                                          : std::clamp<long>(value, -MaxAc, MaxAc));
    }
}

// Called by the transform for each row of blocks of each component of the
// turned picture: the blocks that a mark touches are replaced.
int FilterMarkBlocks(short* coeffs, tjregion arrayRegion, tjregion, int component, int, tjtransform* transform) {
  auto& blocks = *static_cast<TMarkBlocks*>(transform->data);
  if (component >= blocks.Components) return 0;
  const int sx = blocks.HMax / blocks.HSamp[component], sy = blocks.VMax / blocks.VSamp[component];
  const int blockRows = arrayRegion.h / 8, blockColumns = arrayRegion.w / 8;
  // Every block passes here once: one the coder cannot write ends the turn.
  for (int block = 0; block < blockRows * blockColumns; ++block)
    if (!InRange(coeffs + static_cast<std::size_t>(block) * 64)) {
      blocks.OutOfRange = true;
      return -1;
    }
  for (int row = 0; row < blockRows; ++row) {
    const int by = arrayRegion.y / 8 + row;
    // The block's pixels on the shown picture.
    const int top = by * 8 * sy, bottom = top + 8 * sy;
    for (const QRect& mark : blocks.Marks) {
      if (mark.isEmpty() || bottom <= mark.top() || top > mark.bottom()) continue;
      const int first = std::max(0, mark.left() / (8 * sx)), last = std::min(blockColumns - 1, mark.right() / (8 * sx));
      for (int bx = first; bx <= last; ++bx)
        EncodeBlock(blocks, component, arrayRegion.x / 8 + bx, by,
                    coeffs + (static_cast<std::size_t>(row) * blockColumns + bx) * 64);
    }
  }
  return 0;
}

struct TTjDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TTjHandle = std::unique_ptr<void, TTjDeleter>;

// The camera's file turned, with the marks' blocks new; the reason when it
// cannot be done exactly.
bool TurnLossless(const std::uint8_t* camera, std::size_t size, const QImage& shown, bool mirror,
                  const std::vector<QRect>& marks, std::vector<std::uint8_t>& out, std::string& why) {
  TCameraLayout layout;
  if (!ReadLayout(camera, size, layout)) {
    why = "the camera's file has no readable header";
    return false;
  }
  if (layout.Arithmetic) {
    why = "the camera's file is arithmetic coded";
    return false;
  }
  if (!layout.YCbCrOrGrey) {
    why = "the camera's file is neither YCbCr nor grey";
    return false;
  }
  if (shown.width() != layout.Height || shown.height() != layout.Width) {
    why = "the shown picture is not the camera's picture turned";
    return false;
  }
  TMarkBlocks blocks;
  blocks.Shown = &shown;
  blocks.Marks = marks;
  blocks.Components = layout.Components;
  for (int c = 0; c < layout.Components; ++c) {
    if (!layout.HasQuant[c] || layout.HSamp[c] <= 0 || layout.VSamp[c] <= 0) {
      why = "the camera's file lacks a component's tables";
      return false;
    }
    // Turned: horizontal and vertical swap places, in the sampling and in
    // the quantization tables alike.
    blocks.HSamp[c] = layout.VSamp[c];
    blocks.VSamp[c] = layout.HSamp[c];
    blocks.HMax = std::max(blocks.HMax, blocks.HSamp[c]);
    blocks.VMax = std::max(blocks.VMax, blocks.VSamp[c]);
    for (int v = 0; v < 8; ++v)
      for (int u = 0; u < 8; ++u) blocks.Quant[c][v * 8 + u] = float(layout.Quant[c][u * 8 + v]);
  }
  for (int c = 0; c < layout.Components; ++c)
    if (blocks.HMax % blocks.HSamp[c] || blocks.VMax % blocks.VSamp[c]) {
      why = "the camera's chroma sampling is not a whole fraction";
      return false;
    }
  const double pi = std::acos(-1.0);
  for (int x = 0; x < 8; ++x)
    for (int u = 0; u < 8; ++u)
      blocks.Cosine[x][u] = float((u == 0 ? std::sqrt(0.5) : 1.0) / 2.0 * std::cos((2 * x + 1) * u * pi / 16));

  TTjHandle handle(tjInitTransform());
  if (!handle) {
    why = "no transform could be set up";
    return false;
  }
  tjtransform transform{};
  // A quarter turn clockwise, then a mirror left to right, is a transpose.
  transform.op = mirror ? TJXOP_TRANSPOSE : TJXOP_ROT90;
  // The camera's markers are not copied: its EXIF record says the picture
  // lies on its side; the record is written afresh.
  transform.options = TJXOPT_PERFECT | TJXOPT_COPYNONE;
  transform.data = &blocks;
  transform.customFilter = FilterMarkBlocks;
  unsigned char* turned = nullptr;
  unsigned long turnedSize = 0;
  const int result = tjTransform(handle.get(), camera, static_cast<unsigned long>(size), 1, &turned, &turnedSize,
                                 &transform, TJFLAG_STOPONWARNING);
  if (result != 0) {
    why = blocks.OutOfRange ? "the camera's file holds coefficients beyond what a baseline file can code"
                            : tjGetErrorStr2(handle.get());
    tjFree(turned);
    return false;
  }
  out.assign(turned, turned + turnedSize);
  tjFree(turned);
  return true;
}

// The TurboJPEG sampling of the camera's file turned with the picture.
int TurnedSampling(const std::uint8_t* camera, std::size_t size) {
  TTjHandle handle(tjInitDecompress());
  int width = 0, height = 0, sampling = -1, colours = 0;
  if (!handle ||
      tjDecompressHeader3(handle.get(), camera, static_cast<unsigned long>(size), &width, &height, &sampling, &colours) != 0)
    return TJSAMP_444;
  switch (sampling) {
    case TJSAMP_422:
      return TJSAMP_440;
    case TJSAMP_440:
      return TJSAMP_422;
    case TJSAMP_420:
    case TJSAMP_444:
    case TJSAMP_GRAY:
      return sampling;
    default:
      return TJSAMP_444;  // no turned counterpart: keep every colour sample
  }
}

bool EncodeWhole(const QImage& shown, int sampling, int quality, std::vector<std::uint8_t>& out) {
  QImage image = shown.format() == QImage::Format_RGB32 || shown.format() == QImage::Format_ARGB32
                     ? shown
                     : shown.convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) return false;
  TTjHandle handle(tjInitCompress());
  if (!handle) return false;
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  const bool encoded = tjCompress2(handle.get(), image.constBits(), image.width(), int(image.bytesPerLine()),
                                   image.height(), NativeXrgb, &buffer, &length, sampling,
                                   std::clamp(quality, 1, 100), 0) == 0;
  if (encoded) out.assign(buffer, buffer + length);
  tjFree(buffer);
  return encoded;
}

}  // namespace

TSavedPicture MakeSavedPicture(const std::uint8_t* camera, std::size_t size, const QImage& shown, bool mirror,
                               const std::vector<QRect>& marks, int quality) {
  TSavedPicture saved;
  if (shown.isNull()) {
    saved.Fallback = "there is no picture";
    return saved;
  }
  const bool rgb32 = shown.format() == QImage::Format_RGB32 || shown.format() == QImage::Format_ARGB32;
  const QImage readable = rgb32 ? shown : shown.convertToFormat(QImage::Format_RGB32);
  if (camera && size > 0 && TurnLossless(camera, size, readable, mirror, marks, saved.Jpeg, saved.Fallback)) {
    saved.Lossless = true;
    return saved;
  }
  if (!camera || size == 0) saved.Fallback = "there is no camera file";
  const int sampling = camera && size > 0 ? TurnedSampling(camera, size) : TJSAMP_444;
  if (!EncodeWhole(readable, sampling, quality, saved.Jpeg)) saved.Jpeg.clear();
  return saved;
}
