#include "saving/PictureFile.h"

#include <filesystem>
#include <system_error>

#include "platform/Files.h"
#include "saving/PictureFileSystem.h"

namespace fs = std::filesystem;

std::string PictureFileName(const QDateTime& when) {
  return when.toString("yyyyMMddhhmmss").toStdString() + ".jpg";
}

namespace {

// The folder to save into, made when missing, ending in a separator.
std::string SaveFolder(const std::string& folder, bool& existed) {
  if (folder.empty()) throw EPictureSave("No save folder is chosen.");
  std::string dir = folder;
  if (!PictureFileSystem::IsSeparator(dir.back())) dir += '/';
  // The system's own form of the name: on Windows a narrow name would be read
  // in the local code page and lose a Korean folder.
  const fs::path path = PathFromUtf8(dir);
  std::error_code ec;
  existed = fs::is_directory(path, ec);
  fs::create_directories(path, ec);
  // Asked without throwing: a folder that cannot be looked at (no access on
  // the way, a name part too long, a share that is gone) is a refusal like
  // any other, not an error of another kind.
  std::error_code probe;
  if (!fs::is_directory(path, probe)) {
    if (!ec) ec = probe;
    throw EPictureSave("The save folder " + dir + " does not exist and could not be made" +
                       (ec ? ": " + ec.message() : std::string()) + ".");
  }
  return dir;
}

// "<dir><stem>" for the n-th try: "-2", "-3" ... after the first.
std::string NameBase(const std::string& dir, const std::string& stem, int n) {
  // Appended piece by piece: GCC 12 at -O2 warns (-Wrestrict) about a
  // literal joined to a temporary string here.
  std::string base = dir + stem;
  if (n > 1) base.append("-").append(std::to_string(n));
  return base;
}

constexpr int MaxTries = 10000;

bool Taken(const std::string& path) {
  std::error_code ec;
  return fs::exists(PathFromUtf8(path), ec) || ec;
}

}  // namespace

std::string SavePictureFile(const std::string& folder, const std::vector<std::uint8_t>& jpeg, const QDateTime& when,
                            bool* madeFolder, const std::string& extension) {
  if (madeFolder) *madeFolder = false;
  bool existed = false;
  const std::string dir = SaveFolder(folder, existed);

  // The picture goes to a temporary file first, so the final name only ever
  // holds a whole picture.
  const std::string temp = PictureFileSystem::WriteTemporary(dir, jpeg);
  const std::string stem = when.toString("yyyyMMddhhmmss").toStdString();
  std::string target;
  try {
    for (int n = 1;; ++n) {
      target = NameBase(dir, stem, n) + extension;
      if (PictureFileSystem::Publish(temp, target)) break;
      if (n > MaxTries) throw EPictureSave("No free name for the picture in " + dir + ".");
    }
  } catch (...) {
    PictureFileSystem::Discard(temp);
    throw;
  }
  if (madeFolder) *madeFolder = !existed;
  PictureFileSystem::SyncFolder(dir);
  return target;
}

std::string SaveBesidePicture(const std::string& picturePath, const std::vector<std::uint8_t>& bytes,
                              const std::string& extension) {
  const std::size_t slash = picturePath.find_last_of("/\\");
  const std::size_t dot = picturePath.rfind('.');
  if (slash == std::string::npos || dot == std::string::npos || dot < slash)
    throw EPictureSave("No saved picture to put the file beside.");
  const std::string dir = picturePath.substr(0, slash + 1);
  const std::string target = picturePath.substr(0, dot) + extension;
  const std::string temp = PictureFileSystem::WriteTemporary(dir, bytes);
  bool published = false;
  try {
    published = PictureFileSystem::Publish(temp, target);
  } catch (...) {
    PictureFileSystem::Discard(temp);
    throw;
  }
  if (!published) {
    PictureFileSystem::Discard(temp);
    throw EPictureSave("The name " + target + " is taken.");
  }
  PictureFileSystem::SyncFolder(dir);
  return target;
}

TSavedPair SavePicturePair(const std::string& folder, const std::vector<std::uint8_t>& raw,
                           const std::string& rawExtension,
                           const std::function<std::vector<std::uint8_t>(const std::string& rawName)>& jpegFor,
                           const QDateTime& when, bool* madeFolder) {
  if (madeFolder) *madeFolder = false;
  bool existed = false;
  const std::string dir = SaveFolder(folder, existed);
  const std::string stem = when.toString("yyyyMMddhhmmss").toStdString();
  std::string rawTemp, jpegTemp;
  TSavedPair saved;
  try {
    rawTemp = PictureFileSystem::WriteTemporary(dir, raw);
    std::string madeFor;  // the RAW name the JPEG's bytes were made for
    for (int n = 1;; ++n) {
      if (n > MaxTries) throw EPictureSave("No free name for the picture in " + dir + ".");
      const std::string base = NameBase(dir, stem, n);
      saved.Jpeg = base + ".jpg";
      saved.Raw = base + rawExtension;
      if (Taken(saved.Jpeg) || Taken(saved.Raw)) continue;
      const std::string rawName = saved.Raw.substr(dir.size());
      if (jpegTemp.empty() || madeFor != rawName) {
        if (!jpegTemp.empty()) PictureFileSystem::Discard(jpegTemp);
        jpegTemp.clear();
        jpegTemp = PictureFileSystem::WriteTemporary(dir, jpegFor(rawName));
        madeFor = rawName;
      }
      // The RAW file first: a JPEG is never seen without the RAW its record
      // names. Should the JPEG's name be taken meanwhile, the RAW file just
      // published is taken back and the next name tried.
      if (!PictureFileSystem::Publish(rawTemp, saved.Raw)) continue;
      bool published = false;
      try {
        published = PictureFileSystem::Publish(jpegTemp, saved.Jpeg);
      } catch (...) {
        PictureFileSystem::Discard(saved.Raw);
        rawTemp.clear();
        throw;
      }
      if (published) break;
      PictureFileSystem::Discard(saved.Raw);
      rawTemp = PictureFileSystem::WriteTemporary(dir, raw);
    }
  } catch (...) {
    if (!rawTemp.empty()) PictureFileSystem::Discard(rawTemp);
    if (!jpegTemp.empty()) PictureFileSystem::Discard(jpegTemp);
    throw;
  }
  if (madeFolder) *madeFolder = !existed;
  PictureFileSystem::SyncFolder(dir);
  return saved;
}
