// The saved file of the picture on screen, made on a thread of its own while
// the operator looks at the picture, so that Save only has to write it.
//
// One picture at a time: Start hands the thread a picture (dropping the one
// before, made or not); Ready tells whether its file is made; Take waits until
// it is and hands it over; Drop forgets it (a picture not saved). A file made
// and not taken costs its bytes until the next Start, Take or Drop. Every call
// is for one thread (the UI thread); none blocks but Take, and Take only while
// the file is being made. The thread ends with the preparer, after the file
// it is making.
#pragma once

#include <QImage>
#include <QRect>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "picture/PictureMetadata.h"
#include "picture/SavedPicture.h"

class TSavePreparer {
 public:
  TSavePreparer();
  ~TSavePreparer();
  TSavePreparer(const TSavePreparer&) = delete;
  TSavePreparer& operator=(const TSavePreparer&) = delete;

  // `camera`: the camera's JPEG; `shown`: the composed picture (only read,
  // and held until its file is made); see MakeSavedPicture. `record`, when
  // given, is written into the file (RecordShot). `made`, when given, is
  // called on the preparer's thread once the file is made, unless the
  // picture was dropped or replaced by then.
  void Start(std::vector<std::uint8_t> camera, const QImage& shown, bool mirror, std::vector<QRect> marks,
             int quality, std::optional<TShotRecord> record = std::nullopt, std::function<void()> made = {});
  // Whether the file of the picture last started is made and not yet taken.
  bool Ready() const;
  // The file of the picture last started, once made; nothing when none was
  // started since the last Take or Drop.
  std::optional<TSavedPicture> Take();
  void Drop();
  // Whether a picture was started and not yet taken or dropped.
  bool Pending() const;

 private:
  struct TJob {
    std::uint64_t Serial = 0;
    std::vector<std::uint8_t> Camera;
    QImage Shown;
    bool Mirror = false;
    std::vector<QRect> Marks;
    int Quality = 95;
    std::optional<TShotRecord> Record;
    std::function<void()> Made;
  };
  void Run();

  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::optional<TJob> FJob;              // waiting for the thread
  std::uint64_t FSerial = 0;             // pictures started so far
  std::uint64_t FWanted = 0;             // serial of the picture whose file is wanted (0: none)
  std::optional<TSavedPicture> FResult;  // that picture's file, once made
  bool FStopping = false;
  std::thread FThread;
};
