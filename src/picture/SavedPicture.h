// The file a shown picture is saved as.
//
// A camera's JPEG is turned upright in the compressed domain: its 8 x 8 blocks
// of coefficients are moved, not decoded and encoded again, so the saved file
// holds the camera's own data, with its quantization tables and its chroma
// sampling (turned with the picture: a 4:2:2 body's file becomes 4:4:0). Only
// the blocks under the two side marks are encoded afresh, from the shown
// bitmap (which holds the marks), with the file's own quantization tables.
// What the operator sees and what is saved are thus the same picture, up to
// those blocks.
//
// A camera file that cannot be turned exactly (turning without a mirror needs
// the picture's height to be whole blocks of its sampling; arithmetic coding;
// a colour layout other than YCbCr or grey; data the decoder rejects) is saved
// as the shown bitmap encoded whole, in the camera's chroma sampling turned
// with the picture, and the result says why.
//
// The file holds no metadata of the camera's (see PictureMetadata.h for the
// record written into it).
//
// Pure: no state, safe on any thread, nothing raises. The shown bitmap is
// only read.
#pragma once

#include <QImage>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TSavedPicture {
  std::vector<std::uint8_t> Jpeg;  // empty when nothing could be made
  bool Lossless = false;           // the camera's data turned, only the marks' blocks new
  std::string Fallback;            // why the whole bitmap was encoded instead (empty when lossless)
  // Set by RecordShot (PictureMetadata.h): whether the file carries its
  // record, the save folder it names, and why the record is missing.
  bool Recorded = false;
  std::string RecordFolder;
  std::string RecordFault;
};

// `camera`: the camera's JPEG as it arrived. `shown`: that picture composed as
// the booth shows it (turned a quarter turn clockwise, marked, mirrored when
// `mirror`), of the camera picture's size turned. `marks`: where the marks lie
// on `shown`; every block they touch is encoded afresh. `quality`: for a whole
// encode.
TSavedPicture MakeSavedPicture(const std::uint8_t* camera, std::size_t size, const QImage& shown, bool mirror,
                               const std::vector<QRect>& marks, int quality);
