/*
 * Opens a picture file for the viewer and decodes it at one of a few sizes, each call refusing a
 * bad file with an EPictureLoad that names it. Open checks the file up front. A JPEG is read whole
 * into memory, checked against the pixel limit, and its shrinking TurboJPEG scaling factors become
 * an ascending list of level sizes. A CMYK or YCCK JPEG, or any other format, is first probed,
 * then given levels of an eighth, a quarter, a half and full size for Qt's reader. LevelFor picks
 * the smallest level that covers a needed size, and Decode sends the request to the TurboJPEG or
 * the Qt path.
 */
#include "picture/ViewerPicture.h"

#include <turbojpeg.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtGlobal>
#include <algorithm>
#include <mutex>

namespace {

struct TTjDeleter {
  void operator()(void* handle) const {
    if (handle) tjDestroy(handle);
  }
};
using TTjHandle = std::unique_ptr<void, TTjDeleter>;

// Qt's 32-bit formats are native-endian words 0xAARRGGBB.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr int NativeArgb = TJPF_BGRA;
#else
// On a big-endian machine the word's bytes lie in memory as A, R, G, B.
constexpr int NativeArgb = TJPF_ARGB;
#endif

// Only the file's name, not its folder, goes into messages.
QString Shown(const QString& fileName) { return QFileInfo(fileName).fileName(); }

[[noreturn]] void Refuse(const QString& fileName, const QString& why) {
  throw EPictureLoad(QStringLiteral("Unable to open %1: %2").arg(Shown(fileName), why).toStdString());
}

// The product is taken in 64 bits, so 50000 x 50000 = 2,500,000,000 does not wrap an int before it
// is compared.
void CheckPixels(const QString& fileName, qint64 width, qint64 height) {
  if (width <= 0 || height <= 0) Refuse(fileName, QStringLiteral("it is not a picture Sulo can read."));
  if (width * height > TViewerPicture::MaxPixels)
    Refuse(fileName, QStringLiteral("the picture is %1 x %2 pixels; Sulo shows pictures of up to %3 megapixels.")
                         .arg(width)
                         .arg(height)
                         .arg(TViewerPicture::MaxPixels / 1'000'000));
}

// Qt's readers refuse images above a process-wide allocation limit that lies
// below our own pixel limit; the header check above keeps allocations in
// bounds, so the reader's limit only needs room for 16-bit pictures.
void RaiseReaderLimit() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The limit is in megabytes; 8 bytes a pixel covers 16-bit RGBA, and the +1 rounds up the
    // truncating division. A limit of 100,000,000 pixels would give 800,000,000 / 1,048,576 = 762,
    // so 763.
    const int wanted = static_cast<int>(TViewerPicture::MaxPixels * 8 / (1024 * 1024)) + 1;
    const int current = QImageReader::allocationLimit();
    // 0 means no limit and is left alone, and a limit already higher is never lowered.
    if (current != 0 && current < wanted) QImageReader::setAllocationLimit(wanted);
  });
}

// A JPEG starts with the start-of-image marker FF D8, then the FF of its next marker.
bool LooksLikeJpeg(const QByteArray& head) {
  return head.size() >= 3 && static_cast<unsigned char>(head[0]) == 0xFF && static_cast<unsigned char>(head[1]) == 0xD8 &&
         static_cast<unsigned char>(head[2]) == 0xFF;
}

QImage To32Bit(QImage image) {
  // Pictures with alpha keep it, premultiplied; the rest become opaque RGB32, so a decode returns
  // one of two formats.
  const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  if (image.format() != format) image.convertTo(format);
  return image;
}

// Whether an uncompressed BMP file holds fewer bytes than its header's rows
// need (the toolkit's reader shows such a file with black rows, no error).
bool BmpCutShort(const QString& fileName) {
  QFile file(fileName);
  // A file that cannot be opened, or is shorter than the header, counts as cut short.
  if (!file.open(QIODevice::ReadOnly)) return true;
  // 34 bytes reach the end of the compression field, which starts at offset 30.
  const QByteArray h = file.read(34);
  if (h.size() < 34) return true;
  auto u32 = [&](int at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(h[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(h[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(h[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(h[at + 3])) << 24;
  };
  const std::uint32_t offset = u32(10);
  const std::int64_t width = static_cast<std::int32_t>(u32(18));
  const std::int64_t height = static_cast<std::int32_t>(u32(22));
  // Bits per pixel, a little-endian 16-bit field like every field here, which is why u32 puts the
  // first byte lowest.
  const int bits = static_cast<unsigned char>(h[28]) | static_cast<unsigned char>(h[29]) << 8;
  const std::uint32_t compression = u32(30);
  // Only 0 (plain rows) and 3 (bit fields) are checked; any other kind counts as whole.
  if (compression != 0 && compression != 3) return false;  // run-length rows have no fixed size
  // Rows are padded to 4 bytes: 101 pixels at 24 bits is 2424 bits, and (2424 + 31) / 32 * 4 = 304
  // bytes, not 303.
  const std::int64_t stride = (width * bits + 31) / 32 * 4;
  // A negative height marks a top-down bitmap, whose rows count the same.
  return file.size() < static_cast<std::int64_t>(offset) + stride * (height < 0 ? -height : height);
}

}  // namespace

std::shared_ptr<const TViewerPicture> TViewerPicture::Open(const QString& fileName) {
  RaiseReaderLimit();
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) Refuse(fileName, QStringLiteral("the file cannot be read."));
  std::shared_ptr<TViewerPicture> picture(new TViewerPicture);
  picture->FFileName = fileName;

  if (LooksLikeJpeg(file.peek(3))) {
    // The whole file stays in memory for every decode, hence the cap on its size.
    if (file.size() > MaxJpegFileBytes)
      Refuse(fileName, QStringLiteral("the file is larger than %1 MB.").arg(MaxJpegFileBytes / (1024 * 1024)));
    picture->FJpeg.resize(static_cast<std::size_t>(file.size()));
    if (file.read(reinterpret_cast<char*>(picture->FJpeg.data()), file.size()) != file.size())
      Refuse(fileName, QStringLiteral("the file cannot be read."));
    TTjHandle handle(tjInitDecompress());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (!handle || tjDecompressHeader3(handle.get(), picture->FJpeg.data(), static_cast<unsigned long>(picture->FJpeg.size()),
                                       &width, &height, &subsampling, &colorspace) != 0)
      Refuse(fileName, QStringLiteral("the picture is damaged or incomplete."));
    CheckPixels(fileName, width, height);
    picture->FRecord = TPictureMetadata::ReadSummary(picture->FJpeg);
    if (colorspace != TJCS_CMYK && colorspace != TJCS_YCCK) {
      int count = 0;
      const tjscalingfactor* factors = tjGetScalingFactors(&count);
      std::vector<std::pair<int, int>> scales;
      for (int i = 0; i < count; ++i)
        if (factors[i].num <= factors[i].denom) scales.emplace_back(factors[i].num, factors[i].denom);
      std::sort(scales.begin(), scales.end(),
                [](auto a, auto b) { return static_cast<long>(a.first) * b.second < static_cast<long>(b.first) * a.second; });
      for (auto [num, denom] : scales) {
        const tjscalingfactor f{num, denom};
        const QSize size(TJSCALED(width, f), TJSCALED(height, f));
        // TJSCALED rounds up, so on a small picture two factors can give one size (3 pixels wide:
        // both 1/8 and 1/4 give 1). Only the first is kept, so the levels stay distinct.
        if (!picture->FLevels.empty() && picture->FLevels.back() == size) continue;
        picture->FLevels.push_back(size);
        picture->FJpegScales.emplace_back(num, denom);
      }
      // The list must end at full size; when it does, the JPEG is decoded by TurboJPEG and Open
      // ends here. Otherwise its levels are cleared and the Qt path below builds them.
      if (!picture->FLevels.empty() && picture->FLevels.back() == QSize(width, height)) return picture;
      picture->FLevels.clear();
      picture->FJpegScales.clear();
    }
    // CMYK pictures go through Qt's reader, which converts them but shows a
    // cut-off file without complaint: the codec reads it through first.
    std::vector<unsigned char> probe(static_cast<std::size_t>(TJSCALED(width, (tjscalingfactor{1, 8}))) *
                                     static_cast<std::size_t>(TJSCALED(height, (tjscalingfactor{1, 8}))) * 4);
    // An eighth-size decode into four bytes a pixel, stopped by any warning, so that a truncated
    // file is refused before Qt's reader would show it.
    if (tjDecompress2(handle.get(), picture->FJpeg.data(), static_cast<unsigned long>(picture->FJpeg.size()), probe.data(),
                      TJSCALED(width, (tjscalingfactor{1, 8})), 0, TJSCALED(height, (tjscalingfactor{1, 8})), TJPF_CMYK,
                      TJFLAG_STOPONWARNING) != 0)
      Refuse(fileName, QStringLiteral("the picture is damaged or incomplete."));
    // The bytes are released: from here on, each decode reads the file from disk again through
    // Qt's reader.
    picture->FJpeg.clear();
    picture->FJpeg.shrink_to_fit();
  }
  file.close();

  QImageReader reader(fileName);
  // No EXIF turn is applied, so the sizes match the file as stored, as on the JPEG path.
  reader.setAutoTransform(false);
  // When no reader can read the file, the size stays invalid and the file is refused.
  const QSize size = reader.canRead() ? reader.size() : QSize();
  if (!size.isValid()) Refuse(fileName, QStringLiteral("it is not a picture Sulo can read."));
  CheckPixels(fileName, size.width(), size.height());
  if (reader.format() == "bmp" && BmpCutShort(fileName)) Refuse(fileName, QStringLiteral("the picture is damaged or incomplete."));
  // Levels round up: 1001 pixels wide gives 126, 251, 501 and 1001. Equal neighbours on a tiny
  // picture are kept once.
  for (int divisor : {8, 4, 2, 1}) {
    const QSize level((size.width() + divisor - 1) / divisor, (size.height() + divisor - 1) / divisor);
    if (picture->FLevels.empty() || picture->FLevels.back() != level) picture->FLevels.push_back(level);
  }
  return picture;
}

int TViewerPicture::LevelFor(QSize need) const {
  // Levels ascend, so the first one that covers both sides is the smallest that does; when none
  // does, the last, full size, is taken.
  for (int i = 0; i < LevelCount(); ++i)
    if (LevelSize(i).width() >= need.width() && LevelSize(i).height() >= need.height()) return i;
  return LevelCount() - 1;
}

QImage TViewerPicture::Decode(int level) const {
  // A level out of range is clamped, not refused.
  level = std::clamp(level, 0, LevelCount() - 1);
  return IsJpeg() ? DecodeJpeg(level) : DecodeOther(level);
}

QImage TViewerPicture::DecodeJpeg(int level) const {
  const QSize size = LevelSize(level);
  // A failed allocation gives a null image, which is refused as lack of memory.
  QImage image(size, QImage::Format_RGB32);
  if (image.isNull()) Refuse(FFileName, QStringLiteral("there is not enough memory to show it."));
  // Given a level's width and height, tjDecompress2 picks the scaling factor whose result fits
  // them, the one that level was made from; the pixels land as native 0xAARRGGBB words.
  TTjHandle handle(tjInitDecompress());
  // A warning (data ending early, a damaged segment) stops the decode: such a
  // picture would be shown partly grey.
  if (!handle || tjDecompress2(handle.get(), FJpeg.data(), static_cast<unsigned long>(FJpeg.size()), image.bits(),
                               size.width(), static_cast<int>(image.bytesPerLine()), size.height(), NativeArgb,
                               TJFLAG_STOPONWARNING) != 0)
    Refuse(FFileName, QStringLiteral("the picture is damaged or incomplete."));
  return image;
}

QImage TViewerPicture::DecodeOther(int level) const {
  const QSize size = LevelSize(level);
  QImageReader reader(FFileName);
  reader.setAutoTransform(false);
  // Readers that can scale while decoding are asked for the level's size; the rest read the full
  // size.
  if (size != Size() && reader.supportsOption(QImageIOHandler::ScaledSize)) reader.setScaledSize(size);
  QImage image = reader.read();
  if (image.isNull()) Refuse(FFileName, QStringLiteral("the picture is damaged or incomplete."));
  // A reader may return another size than asked (full size, or rounded): the result is forced to
  // the level's size.
  if (image.size() != size) image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return To32Bit(std::move(image));
}
