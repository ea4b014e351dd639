// Writing a captured picture into the save folder so that no picture is ever
// lost, overwritten or left half written:
//   - the name is the local time of saving, "yyyyMMddhhmmss" + ".jpg"; a name
//     already taken (two saves in one second, a clock set back) gets "-2",
//     "-3" ... before ".jpg". The name is claimed atomically, so two writers
//     never get the same one;
//   - the bytes go to a temporary file in the same folder and are flushed to
//     disk; only then does the file take its name (a hard link, or an
//     exclusive claim and a rename where there are no hard links; on Windows
//     a move that refuses a name already taken).
// Missing folders are created with their parents.
#pragma once

#include <QDateTime>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// A picture that could not be written; the text says why in plain words.
class EPictureSave : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file name for a save at `when`: "yyyyMMddhhmmss.jpg".
std::string PictureFileName(const QDateTime& when);

// Writes `jpeg` into `folder` (a separator is added when missing) under the
// name for `when`. Returns the full path written; `madeFolder`, when given,
// tells whether the folder had to be made. Raises EPictureSave; then nothing
// is left behind but what was there before. `extension` (".jpg") is for a
// file of another kind saved alone under the same naming (a RAW file, ".CR2").
std::string SavePictureFile(const std::string& folder, const std::vector<std::uint8_t>& jpeg, const QDateTime& when,
                            bool* madeFolder = nullptr, const std::string& extension = ".jpg");

// A JPEG and the camera's RAW file of the same shot, saved under one name:
// "yyyyMMddhhmmss.jpg" and "yyyyMMddhhmmss" + `rawExtension`, the "-2", "-3"
// ... taken when either name is. Both or neither: a failure leaves nothing
// of either behind. The JPEG's bytes are asked for once the RAW file's name
// is known (`jpegFor` gets it, without the folder: the JPEG's record names
// it). Returns the JPEG's and the RAW file's full paths.
// Writes `bytes` beside the saved picture `picturePath`, under its name with
// `extension` ("20170603140509.jpg" -> "20170603140509.CR2"): a RAW file
// that came after its picture was saved. Raises EPictureSave when that name
// is taken or the file cannot be written; nothing is left behind then.
std::string SaveBesidePicture(const std::string& picturePath, const std::vector<std::uint8_t>& bytes,
                              const std::string& extension);

struct TSavedPair {
  std::string Jpeg, Raw;
};
TSavedPair SavePicturePair(const std::string& folder, const std::vector<std::uint8_t>& raw,
                           const std::string& rawExtension,
                           const std::function<std::vector<std::uint8_t>(const std::string& rawName)>& jpegFor,
                           const QDateTime& when, bool* madeFolder = nullptr);
