// The simulated EOS body behind the PTP/IP server: its properties with their
// allowed values, its memory card, the pictures it takes and the live-view
// frames it shows. It outlives connections, as a camera outlives its cable:
// a value set in one session is there in the next. Thread-safe.
//
// Pictures are the simulated scene (simulator/camera/SimScene.h) as the
// sensor sees it, 5184 x 3456 for a large JPEG (3888 x 2592 medium, 2592 x
// 1728 small: the booth's sizes, whatever the model name says), exposed and coloured by the body's shutter speed, aperture,
// ISO, white balance, colour temperature and white-balance shift as the
// simulated SDK camera does (SimLook.h), under the lights of this process
// (none: neutral). A release renders the picture on a worker thread; only
// then does the body announce it, as a camera announces a picture once it is
// written. Live-view frames are 1024 x 680 JPEGs of the same scene at the
// zoom (1, 5 or 10 times, at the zoom position) and focus of the lens, with
// the frame's number in the corner; the drawn scene is kept between frames.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "simulator/camera/SimScene.h"
#include "simulator/ptpip/PtpIpWire.h"

namespace PtpIp {

// How a property's value is carried in the event list.
enum class TKind { U8, U16, U32, I32, String, ImageFormat };

// Image format values: each file is a byte, its size in the high nibble (0
// large, 1 medium, 2 small) and its compression in the low one (2 normal
// JPEG, 3 fine JPEG, 4 RAW); the first file in bits 8-15, a second one in
// bits 0-7 (0 for none). A RAW file is a CR2 (TIFF-structured, as the
// simulated SDK camera makes it, simulator/camera/SimExif.h) around a large
// JPEG of the picture; with RAW and JPEG the CR2 comes first, then the JPEG,
// both under one number.
constexpr std::uint32_t LargeFineJpeg = 0x0300;
constexpr std::uint32_t LargeNormalJpeg = 0x0200;
constexpr std::uint32_t MediumFineJpeg = 0x1300;
constexpr std::uint32_t SmallFineJpeg = 0x2300;
constexpr std::uint32_t RawOnly = 0x0400;
constexpr std::uint32_t RawAndLargeFineJpeg = 0x0403;

struct TProperty {
  std::uint16_t Code = 0;
  TKind Kind = TKind::U32;
  std::uint32_t Value = 0;             // the numeric kinds and ImageFormat (I32 as its bits)
  std::string Text;                    // String
  std::vector<std::uint32_t> Allowed;  // announced in the event list when not empty
  bool Settable = true;
};

// An object of the body: a folder or a picture on the card, or a picture
// waiting in the body's memory for the computer (StorageID 0, no parent).
struct TObject {
  std::uint32_t Handle = 0;
  std::uint32_t StorageID = 0;
  std::uint32_t Parent = 0;  // 0: the storage's root
  std::uint16_t Format = FormatExifJpeg;
  std::string Name;
  std::string Date;  // "YYYYMMDDThhmmss"
  std::uint32_t Time = 0;  // seconds since 1970
  int Width = 0, Height = 0;
  std::shared_ptr<const TBytes> Bytes;  // null for a folder
  std::uint64_t Size() const { return Bytes ? Bytes->size() : 0; }
};

class TBody {
 public:
  // The card's storage and its folders.
  static constexpr std::uint32_t CardStorage = 0x00020001;
  static constexpr std::uint32_t DcimFolder = 0x90000001;
  static constexpr std::uint32_t PictureFolder = 0x90000002;  // DCIM/100CANON
  static constexpr int FrameWidth = 1024, FrameHeight = 680;

  TBody();
  ~TBody();
  TBody(const TBody&) = delete;
  TBody& operator=(const TBody&) = delete;

  // Every property, in the order the event list gives them.
  std::vector<TProperty> Properties() const;
  std::optional<TProperty> Property(std::uint16_t code) const;
  std::uint32_t Value(std::uint16_t code) const;
  // Sets a property from the value part of SetDevicePropValueEx's data (what
  // follows its size and code); a response code.
  std::uint16_t SetProperty(std::uint16_t code, const std::uint8_t* value, std::size_t size);
  // For tests and the control channel: sets a numeric property as it is.
  void ForceValue(std::uint16_t code, std::uint32_t value);

  // Live view. A frame is empty while the EVF output does not include the
  // computer. Lens drive: 1-3 near, 0x8001-0x8003 far (1, 3, 9 steps).
  TBytes Frame();
  std::uint16_t DriveLens(std::uint32_t step);
  std::uint16_t Zoom(std::uint32_t factor);
  std::uint16_t ZoomPosition(std::uint32_t x, std::uint32_t y);
  int Focus() const;  // lens steps from sharp
  int ZoomFactor() const;
  std::pair<int, int> ZoomPoint() const;  // top-left of the magnified area, sensor pixels
  std::uint64_t FramesServed() const;

  // The shutter: starts a picture, to the card or to the computer as the
  // capture destination says.
  void Release();
  // Pictures finished since the last call (or since ForgetNews).
  std::vector<TObject> TakeNews();
  // Waits at most `ms` for the pictures under way to be finished.
  bool WaitForPictures(int ms);

  std::optional<TObject> Object(std::uint32_t handle) const;
  // Card objects under `parent` (0: the root) or, for 0xFFFFFFFF, all of them.
  std::vector<std::uint32_t> Children(std::uint32_t parent) const;
  std::uint64_t CardBytesUsed() const;
  bool DeleteObject(std::uint32_t handle);
  // The computer took the picture from the body's memory.
  bool TransferComplete(std::uint32_t handle);

  // A session ended: live view stops showing on the computer, pictures
  // waiting for the computer and news not fetched are let go.
  void SessionEnded();

 private:
  struct TJob {
    std::uint32_t Handle;
    std::uint32_t JpegHandle;  // of the JPEG beside a CR2
    bool Raw, Jpeg;            // the files it brings
    std::uint32_t Tv, Av, Iso;
    bool ToCard;
    int Width, Height, Quality;
    SimScene::TLook Look;
    std::string Name;
    std::uint64_t Session;  // the session it was taken in
  };
  struct TPicture {
    int Width, Height, Quality;
    SimScene::TLook Look;
    std::shared_ptr<const TBytes> Bytes;
  };

  TProperty* Find(std::uint16_t code);
  const TProperty* Find(std::uint16_t code) const;
  SimScene::TLook LookLocked() const;
  void Work();
  std::shared_ptr<const TBytes> Picture(const TJob& job);
  std::uint32_t NewHandle(bool toCard);

  mutable std::mutex FLock;
  std::vector<TProperty> FProps;
  std::map<std::uint32_t, TObject> FObjects;
  std::vector<TObject> FNews;
  std::uint32_t FNextCardHandle = 0x90000003;
  std::uint32_t FNextMemoryHandle = 0x80000001;
  int FFocus = 2;
  int FZoom = 1;
  int FZoomX = (5184 - 518) / 2, FZoomY = (3456 - 345) / 2;
  std::uint64_t FFrames = 0;
  std::uint64_t FSession = 0;  // sessions ended so far

  // The live-view scene as last drawn, with what it was drawn for.
  std::mutex FFrameLock;
  std::vector<std::uint8_t> FFrameScene;
  std::tuple<int, int, int, int> FFrameKey{-1, 0, 0, 0};
  SimScene::TLook FFrameLook;

  // Pictures under way, and the last ones encoded.
  std::condition_variable FWake;
  std::condition_variable FIdle;
  std::deque<TJob> FJobs;
  int FBusy = 0;
  bool FQuit = false;
  std::mutex FPictureLock;
  std::deque<TPicture> FPictures;
  std::thread FWorker;
};

}  // namespace PtpIp
