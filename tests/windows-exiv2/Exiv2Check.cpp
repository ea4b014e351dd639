// Writes a picture's metadata as the booth does, with the static exiv2 of the
// Windows kit: a JPEG made in memory, EXIF Orientation and Make and an XMP
// property of the booth's own namespace set on it there, the result read back
// with exiv2 and written to a file, for exiftool to read on the Linux side.
// Two threads write one picture each (the second with a Korean value), as
// the booth's saving and viewing threads may, with the XMP toolkit's lock
// function set as the booth sets it.
//
//   exiv2_check FOLDER     writes FOLDER\sulo.jpg (Mode "Sulo") and
//                          FOLDER\korean.jpg (Mode "사진"); exit code 0 when
//                          every value read back is the one written.
#include <exiv2/exiv2.hpp>
#include <turbojpeg.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct XmpLock {
  std::mutex mutex;
  int locks = 0;
  int unlocks = 0;
};

void LockXmp(void* data, bool lock) {
  auto* xmpLock = static_cast<XmpLock*>(data);
  if (lock) {
    xmpLock->mutex.lock();
    ++xmpLock->locks;
  } else {
    ++xmpLock->unlocks;
    xmpLock->mutex.unlock();
  }
}

// A 64 × 48 grey gradient, as a camera's JPEG arrives: bytes in memory.
std::vector<unsigned char> MakeJpeg() {
  const int width = 64, height = 48;
  std::vector<unsigned char> pixels(width * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[y * width + x] = static_cast<unsigned char>(x * 4);
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const int status = tjCompress2(handle, pixels.data(), width, 0, height, TJPF_GRAY, &jpeg, &size, TJSAMP_GRAY, 90, 0);
  std::vector<unsigned char> bytes;
  if (status == 0) bytes.assign(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(handle);
  return bytes;
}

// Sets the values on the JPEG in memory, reads them back from the written
// bytes and saves them at PATH. Returns what went wrong, or nothing.
std::string WriteShot(const std::vector<unsigned char>& jpeg, const std::string& path, const std::string& mode) {
  try {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(jpeg.data(), static_cast<long>(jpeg.size()));
    image->readMetadata();
    image->exifData()["Exif.Image.Orientation"] = static_cast<uint16_t>(1);
    image->exifData()["Exif.Image.Make"] = std::string("Sulo");
    image->xmpData()["Xmp.sulo.Mode"] = mode;
    image->writeMetadata();

    Exiv2::BasicIo& io = image->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf written = io.read(static_cast<long>(io.size()));
    Exiv2::Image::AutoPtr back = Exiv2::ImageFactory::open(written.pData_, written.size_);
    back->readMetadata();
    const Exiv2::ExifData& exif = back->exifData();
    const Exiv2::XmpData& xmp = back->xmpData();
    const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    const auto make = exif.findKey(Exiv2::ExifKey("Exif.Image.Make"));
    const auto readMode = xmp.findKey(Exiv2::XmpKey("Xmp.sulo.Mode"));
    if (orientation == exif.end() || orientation->toLong() != 1) return "Orientation not read back as 1";
    if (make == exif.end() || make->toString() != "Sulo") return "Make not read back as Sulo";
    if (readMode == xmp.end() || readMode->toString() != mode) return "Xmp.sulo.Mode not read back as " + mode;
    if (back->mimeType() != "image/jpeg") return "not a JPEG: " + back->mimeType();

    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(written.pData_), written.size_);
    file.close();
    if (!file) return "could not write " + path;
    return {};
  } catch (const Exiv2::AnyError& error) {
    return std::string("exiv2: ") + error.what();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: exiv2_check FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  XmpLock xmpLock;
  Exiv2::XmpParser::initialize(LockXmp, &xmpLock);
  Exiv2::XmpProperties::registerNs("http://ns.sulo.app/shot/1.0/", "sulo");

  const std::vector<unsigned char> jpeg = MakeJpeg();
  if (jpeg.empty()) {
    std::fprintf(stderr, "TurboJPEG made no JPEG\n");
    return 1;
  }
  std::string errors[2];
  std::thread first([&] { errors[0] = WriteShot(jpeg, folder + "\\sulo.jpg", "Sulo"); });
  std::thread second([&] { errors[1] = WriteShot(jpeg, folder + "\\korean.jpg", "사진"); });
  first.join();
  second.join();

  int failures = 0;
  for (const std::string& error : errors) {
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      ++failures;
    }
  }
  if (xmpLock.locks == 0 || xmpLock.locks != xmpLock.unlocks) {
    std::fprintf(stderr, "the XMP lock function was called %d times to lock and %d to unlock\n", xmpLock.locks,
                 xmpLock.unlocks);
    ++failures;
  }
  Exiv2::XmpParser::terminate();
  std::printf("exiv2 %s: %s\n", Exiv2::versionString().c_str(), failures == 0 ? "written and read back" : "failed");
  return failures == 0 ? 0 : 1;
}
