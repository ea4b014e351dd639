// The saved picture's metadata, written with exiv2.
#include "picture/PictureMetadata.h"

#include "picture/SavedPicture.h"

#include <turbojpeg.h>

#include <algorithm>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

using TBytes = std::vector<std::uint8_t>;

// The XMP toolkit inside exiv2 is not safe from several threads at once
// unless it is given a lock; it is set up once, before its first use.
std::recursive_mutex& XmpToolkitLock() {
  static std::recursive_mutex lock;
  return lock;
}

void LockUnlock(void* data, bool lock) {
  auto* mutex = static_cast<std::recursive_mutex*>(data);
  if (lock)
    mutex->lock();
  else
    mutex->unlock();
}

void SetUpExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Its warnings about what it meets in a camera's maker note would go to
    // standard error; what matters is reported through exceptions.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize(LockUnlock, &XmpToolkitLock());
    Exiv2::XmpProperties::registerNs(SuloXmpNamespace, SuloXmpPrefix);
  });
}

Exiv2::Image::AutoPtr Open(const TBytes& bytes) {
  Exiv2::Image::AutoPtr image =
      Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size()));
  if (!image.get()) throw std::runtime_error("not a picture exiv2 knows");
  image->readMetadata();
  return image;
}

TBytes Contents(Exiv2::Image& image) {
  Exiv2::BasicIo& io = image.io();
  if (io.open() != 0) throw std::runtime_error("the written picture cannot be read back");
  io.seek(0, Exiv2::BasicIo::beg);
  const Exiv2::DataBuf buffer = io.read(static_cast<long>(io.size()));
  io.close();
  return TBytes(buffer.pData_, buffer.pData_ + buffer.size_);
}

// `image` made to fit `width` x `height`, its shape kept, each pixel the
// mean of the pixels it covers (every fourth row and column of them: a
// thumbnail of an 18 MP picture averages some hundred each). Done here
// rather than by QImage::scaled, whose smooth scaling of a large picture runs
// on Qt's thread pool: this runs on the preparer's thread, and only there.
QImage BoxScaled(const QImage& image, int width, int height) {
  constexpr int Step = 4;
  const QImage source = image.convertToFormat(QImage::Format_RGB32);
  const double scale = std::min(double(width) / source.width(), double(height) / source.height());
  const int w = std::clamp(int(source.width() * scale + 0.5), 1, width);
  const int h = std::clamp(int(source.height() * scale + 0.5), 1, height);
  QImage out(w, h, QImage::Format_RGB888);
  std::vector<int> column(static_cast<std::size_t>(source.width()));
  for (int x = 0; x < source.width(); ++x) column[std::size_t(x)] = int(std::int64_t(x) * w / source.width());
  std::vector<std::uint64_t> sum(std::size_t(w) * 3);
  std::vector<std::uint32_t> count(static_cast<std::size_t>(w));
  int y0 = 0;
  for (int ty = 0; ty < h; ++ty) {
    const int y1 = std::max(y0 + 1, int(std::int64_t(ty + 1) * source.height() / h));
    std::fill(sum.begin(), sum.end(), 0);
    std::fill(count.begin(), count.end(), 0);
    for (int y = y0; y < y1; y += Step) {
      const QRgb* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
      for (int x = 0; x < source.width(); x += Step) {
        const std::size_t tx = std::size_t(column[std::size_t(x)]);
        sum[tx * 3] += qRed(row[x]);
        sum[tx * 3 + 1] += qGreen(row[x]);
        sum[tx * 3 + 2] += qBlue(row[x]);
        ++count[tx];
      }
    }
    uchar* line = out.scanLine(ty);
    for (int tx = 0; tx < w; ++tx) {
      const std::uint32_t n = std::max<std::uint32_t>(count[std::size_t(tx)], 1);
      for (int c = 0; c < 3; ++c) line[tx * 3 + c] = uchar(sum[std::size_t(tx) * 3 + std::size_t(c)] / n);
    }
    y0 = y1;
  }
  return out;
}

// The picture as saved, 160 x 120 as EXIF thumbnails are, the upright picture
// in the middle with black beside it; empty when it cannot be made.
TBytes Thumbnail(const QImage& upright) {
  if (upright.isNull()) return {};
  constexpr int Width = 160, Height = 120;
  QImage thumb(Width, Height, QImage::Format_RGB888);
  thumb.fill(Qt::black);
  const QImage small = BoxScaled(upright, Width, Height);
  for (int y = 0; y < small.height(); ++y) {
    const int top = (Height - small.height()) / 2, left = (Width - small.width()) / 2;
    std::copy_n(small.constScanLine(y), small.width() * 3, thumb.scanLine(top + y) + left * 3);
  }
  std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitCompress(), tjDestroy);
  if (!handle) return {};
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  if (tjCompress2(handle.get(), thumb.constBits(), Width, static_cast<int>(thumb.bytesPerLine()), Height, TJPF_RGB,
                  &jpeg, &size, TJSAMP_420, 80, 0) != 0) {
    tjFree(jpeg);
    return {};
  }
  TBytes out(jpeg, jpeg + size);
  tjFree(jpeg);
  return out;
}

// Makes the camera's EXIF record true of the picture as saved.
void TurnExif(Exiv2::ExifData& exif, const QImage& upright) {
  const auto set32 = [&](const char* key, int value) {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    // A body writes these as LONG or SHORT: the value keeps its type.
    if (it != exif.end() && it->typeId() == Exiv2::unsignedShort && value <= 0xFFFF)
      it->setValue(std::to_string(value));
    else
      exif[key] = static_cast<std::uint32_t>(value);
  };
  exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(1);
  if (!upright.isNull()) {
    set32("Exif.Photo.PixelXDimension", upright.width());
    set32("Exif.Photo.PixelYDimension", upright.height());
    if (exif.findKey(Exiv2::ExifKey("Exif.Image.ImageWidth")) != exif.end())
      set32("Exif.Image.ImageWidth", upright.width());
    if (exif.findKey(Exiv2::ExifKey("Exif.Image.ImageLength")) != exif.end())
      set32("Exif.Image.ImageLength", upright.height());
  }
  // The sensor's resolution across and down swap with the picture.
  auto x = exif.findKey(Exiv2::ExifKey("Exif.Photo.FocalPlaneXResolution"));
  auto y = exif.findKey(Exiv2::ExifKey("Exif.Photo.FocalPlaneYResolution"));
  if (x != exif.end() && y != exif.end()) {
    const Exiv2::Value::AutoPtr across = x->getValue();
    const Exiv2::Value::AutoPtr down = y->getValue();
    x->setValue(down.get());
    y->setValue(across.get());
  }
  Exiv2::ExifThumb thumb(exif);
  thumb.erase();
  const TBytes small = Thumbnail(upright);
  if (!small.empty()) thumb.setJpegThumbnail(small.data(), static_cast<long>(small.size()));
}

void SetText(Exiv2::XmpData& xmp, const std::string& name, const std::string& value) {
  xmp["Xmp." + std::string(SuloXmpPrefix) + "." + name] = value;
}

}  // namespace

std::vector<std::uint8_t> TPictureMetadata::Write(const std::vector<std::uint8_t>& saved,
                                                  const std::vector<std::uint8_t>& camera, const QImage& upright,
                                                  const TShotRecord& record) {
  SetUpExiv2();
  try {
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    std::unique_ptr<Exiv2::DataBuf> icc;
    if (!camera.empty()) {
      // A camera file exiv2 cannot read loses only its record, not its save.
      try {
        Exiv2::Image::AutoPtr source = Open(camera);
        exif = source->exifData();
        xmp = source->xmpData();
        if (source->iccProfileDefined()) icc = std::make_unique<Exiv2::DataBuf>(source->iccProfile()->pData_, source->iccProfile()->size_);
      } catch (const Exiv2::AnyError&) {
        exif.clear();
        xmp.clear();
      }
    }
    if (!exif.empty()) TurnExif(exif, upright);
    if (xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != xmp.end()) xmp["Xmp.tiff.Orientation"] = "1";

    SetText(xmp, "Mode", record.Mode);
    for (const TRecordedSetting& s : record.Settings) {
      SetText(xmp, s.Name, s.Label);
      SetText(xmp, s.Name + "Code", std::to_string(s.Code));
    }
    SetText(xmp, "Mirror", record.Mirror ? "True" : "False");
    SetText(xmp, "Folder", record.Folder);
    SetText(xmp, "RepeatRun", record.RepeatRun ? "True" : "False");
    if (!record.RawFile.empty()) SetText(xmp, "RawFile", record.RawFile);
    SetText(xmp, "Version", record.Version);
    xmp["Xmp.xmp.CreatorTool"] = "Sulo " + record.Version;

    Exiv2::Image::AutoPtr image = Open(saved);
    image->clearMetadata();
    image->setExifData(exif);
    image->setXmpData(xmp);
    if (icc) image->setIccProfile(*icc, false);
    image->writeMetadata();
    return Contents(*image);
  } catch (const Exiv2::AnyError& e) {
    throw std::runtime_error(std::string("The picture's record could not be written: ") + e.what());
  }
}

std::vector<std::uint8_t> TPictureMetadata::Amend(const std::vector<std::uint8_t>& file,
                                                  const std::vector<std::pair<std::string, std::string>>& values) {
  SetUpExiv2();
  try {
    Exiv2::Image::AutoPtr image = Open(file);
    Exiv2::XmpData xmp = image->xmpData();
    for (const auto& [name, value] : values) SetText(xmp, name, value);
    image->setXmpData(xmp);
    image->writeMetadata();
    return Contents(*image);
  } catch (const Exiv2::AnyError& e) {
    throw std::runtime_error(std::string("The picture's record could not be written: ") + e.what());
  }
}

std::vector<std::pair<std::string, std::string>> TPictureMetadata::ReadRecord(const std::vector<std::uint8_t>& file) {
  SetUpExiv2();
  std::vector<std::pair<std::string, std::string>> record;
  try {
    Exiv2::Image::AutoPtr image = Open(file);
    for (const Exiv2::Xmpdatum& d : image->xmpData())
      if (d.groupName() == SuloXmpPrefix) record.emplace_back(d.tagName(), d.toString());
  } catch (const Exiv2::AnyError&) {
    record.clear();
  }
  return record;
}

std::optional<TShotSummary> TPictureMetadata::ReadSummary(const std::vector<std::uint8_t>& file) {
  SetUpExiv2();
  try {
    Exiv2::Image::AutoPtr image = Open(file);
    const Exiv2::XmpData& xmp = image->xmpData();
    const auto text = [&](const char* name) {
      const auto it = xmp.findKey(Exiv2::XmpKey("Xmp." + std::string(SuloXmpPrefix) + "." + name));
      return it == xmp.end() ? std::string() : it->toString();
    };
    TShotSummary summary;
    summary.Mode = text("Mode");
    if (summary.Mode.empty()) return std::nullopt;  // every record names its mode
    summary.Shutter = text("Shutter");
    summary.Diaphragm = text("Diaphragm");
    summary.ISO = text("ISO");
    summary.WhiteBalance = text("WhiteBalance");
    // The camera's white balance code 9: set by the colour temperature.
    if (text("WhiteBalanceCode") == "9") summary.ColorTemperature = text("WhiteBalanceRevision");
    summary.Lighting = text("Lighting");
    summary.LightingBrightness = text("LightingBrightness");
    summary.LightsOff = text("LightingCode") == "0";

    // EXIF writes "YYYY:MM:DD HH:MM:SS"; a value of another shape is left out.
    const Exiv2::ExifData& exif = image->exifData();
    const auto taken = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
    if (taken != exif.end()) {
      std::string t = taken->toString();
      if (t.size() == 19 && t[4] == ':' && t[7] == ':' && t[10] == ' ' && t[13] == ':' && t[16] == ':') {
        t[4] = t[7] = '-';
        summary.Taken = t;
      }
    }
    return summary;
  } catch (const std::exception&) {
    // Exiv2's errors, and anything it meets in a damaged file.
    return std::nullopt;
  }
}

void RecordShot(TSavedPicture& saved, const std::vector<std::uint8_t>& camera, const QImage& upright,
                const TShotRecord& record) {
  if (saved.Jpeg.empty()) return;
  try {
    saved.Jpeg = TPictureMetadata::Write(saved.Jpeg, camera, upright, record);
    saved.Recorded = true;
    saved.RecordFolder = record.Folder;
    saved.RecordFault.clear();
  } catch (const std::exception& e) {
    saved.RecordFault = e.what();
  }
}
