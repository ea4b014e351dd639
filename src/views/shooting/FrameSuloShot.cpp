// The shot: the sequences of the three modes, the picture's arrival, saving
// and the answers of the save popup.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <chrono>

#include "board/ComPort.h"
#include "camera/ImageQuality.h"
#include "configuration/Configuration.h"
#include "logging/Log.h"
#include "picture/PictureMetadata.h"
#include "views/common/Dialogs.h"
#include "views/shooting/FrameSulo.h"
#include "saving/PictureFile.h"
#include "views/widgets/ErrorHook.h"
#include "views/shooting/FrameSuloTexts.h"

// The shot -------------------------------------------------------------------

void TFrameSulo::TavImageButtonShootClick(TControl*) { Shoot(); }

void TFrameSulo::TakePicture() {
  FShutterReleased = true;
  TimerCameraWait->SetEnabled(false);
  TimerCameraWait->SetEnabled(true);
  if (TCanon* camera = Camera()) camera->TakePicture();
}

void TFrameSulo::Shoot() {
  // Refused while shooting is switched off, while the view is covered, and
  // while a shot is still under way (the cover may have been lifted by the
  // popup's closing delay in a repeat run).
  if (ShootRepeatCount < 0 || !RectangleDisableBG->isHidden() || FShotState != TShotState::Idle) return;
  // Without the camera nothing would be taken, and the rig and lights should
  // not move for nothing: refused, with the reason, until its session opens
  // again. A repeat run ends here.
  if (FCameraGone) {
    Trace("Shoot refused : the camera is gone");
    ShowNotice(CameraGoneText(), TNotice::Camera);
    RetryCamera();
    // A run going on to its next shot holds the screen covered: it is given
    // back like at any other end of a run, not left to a closing delay.
    if (ShootRepeatCount > 0) {
      ShootRepeatCount = 0;
      Notify<ISavePopup>(&ISavePopup::SetEnableScreen);
      RectangleDisableBG->hide();
    }
    return;
  }
  TTakePictureConfiguration* cfg = Configuration(FMode);
  Trace("Shoot : " + ModeName(FMode));
  if (cfg) FShotSettings = *cfg;
  FShotMode = FMode;
  FShotInRun = ShootRepeatCount > 0;
  FShotState = TShotState::Running;
  FShutterReleased = false;
  for (TNotice kind : {TNotice::Shot, TNotice::CameraWait, TNotice::Camera, TNotice::Saved}) HideNotice(kind);
  // The cover goes on first: a board failure below must leave a shot that
  // ends through the usual path, not a half-started one.
  Notify<ISavePopup>(&ISavePopup::SetDisableBG);
  RectangleDisableBG->show();
  TimerNoPicture->SetEnabled(false);
  TimerNoPicture->SetEnabled(true);
  // Without the mode's settings, or in a mode without a sequence, nothing
  // would be taken: the shot ends at once instead of at the time-out.
  const bool hasSequence =
      FMode == TTakePictureMode::Sulo || FMode == TTakePictureMode::Portrait || FMode == TTakePictureMode::UV;
  if (!cfg || !hasSequence) {
    AbandonShot(QString::fromUtf8("촬영 모드를 선택한 뒤 다시 촬영하세요."));
    return;
  }
  try {
    StartSequence(*cfg);
  } catch (const EComPort&) {
    // No rig and no light: the shot ends now, and the error is reported.
    AbandonShot(BoardFailedText(), true);
    throw;
  }
}

void TFrameSulo::StartSequence(const TTakePictureConfiguration& config) {
  const TTakePictureConfiguration* cfg = &config;
  switch (FMode) {
    case TTakePictureMode::Sulo:
      Board([&](TDeviceModule& m) {
        m.MotorSulo(cfg->MotorLocation, cfg->MotorSpeed);
        m.MotorUp(0);
      });
      TimerStop->SetInterval(cfg->MotorLocation * 10);
      TimerStop->SetEnabled(true);
      break;
    case TTakePictureMode::Portrait:
      TakePicture();
      break;
    case TTakePictureMode::UV:
      Board([&](TDeviceModule& m) { m.UVOn(cfg->LightingBrightness); });
      TimerShoot->SetInterval(900);
      TimerUV->SetInterval(2000);
      TimerUV->SetEnabled(true);
      TimerShoot->SetEnabled(true);
      break;
    default:
      break;
  }
}

void TFrameSulo::RepeatShoot(std::int32_t RepeatCnt) {
  Trace("ShootRepeatCount : " + std::to_string(RepeatCnt));
  ShootRepeatCount = RepeatCnt;
  FRunSaved = 0;
  FFolderRemade = false;
  if (RepeatCnt > 0) Shoot();
}

void TFrameSulo::TimerStopTimer(TTimer*) {
  TimerStop->SetEnabled(false);
  try {
    Board([](TDeviceModule& m) { m.MotorStop(); });
  } catch (const EComPort&) {
    ShotBoardFailed();
    throw;
  }
  TimerDown->SetEnabled(true);
  TTakePictureConfiguration* cfg = Configuration(FMode);
  TimerShoot->SetInterval(cfg ? cfg->ShutterDelay * 10 : 0);
  TimerShoot->SetEnabled(true);
}

void TFrameSulo::TimerShootTimer(TTimer*) {
  TimerShoot->SetEnabled(false);
  TakePicture();
}

void TFrameSulo::TimerDownTimer(TTimer*) {
  TTakePictureConfiguration* cfg = Configuration(FMode);
  TimerDown->SetEnabled(false);
  TimerShoot->SetEnabled(false);
  const std::int32_t speed = cfg ? cfg->MotorSpeed : 10;
  RunLateStep([&] {
    Board([&](TDeviceModule& m) { m.MotorDown(speed); });
    // A shutter delay of "Single" (0), or of a second or more, never releases
    // the shutter: nothing will arrive, so the shot ends as soon as the rig is down.
    if (FShotState == TShotState::Running && !FShutterReleased)
      AbandonShot(QString::fromUtf8("셔터 지연 시간 설정 때문에 사진이 촬영되지 않았습니다. (Shutter Delay)"));
  });
}

void TFrameSulo::TimerUVTimer(TTimer*) {
  TimerUV->SetEnabled(false);
  RunLateStep([] { Board([](TDeviceModule& m) { m.LEDOff(); }); });
}

void TFrameSulo::RunLateStep(const std::function<void()>& step) {
  try {
    step();
  } catch (const EComPort&) {
    // No rig and no light: a run waiting for this step ends here.
    if (FRunWaiting) {
      FRunWaiting = false;
      ShootRepeatCount = 0;
      ShowNotice(BoardFailedText());
      Notify<ISavePopup>(&ISavePopup::SetEnableScreen);
      RectangleDisableBG->hide();
    } else {
      ShotBoardFailed();
    }
    throw;
  }
  ContinueRun();
}

bool TFrameSulo::SequenceRunning() const {
  for (TTimer* step : {TimerStop, TimerShoot, TimerDown, TimerUV})
    if (step->IsRunning()) return true;
  return false;
}

void TFrameSulo::ContinueRun() {
  if (!FRunWaiting || SequenceRunning()) return;
  FRunWaiting = false;
  if (ShootRepeatCount <= 0) {
    // The run was called off while it waited.
    Notify<ISavePopup>(&ISavePopup::SetEnableScreen);
    RectangleDisableBG->hide();
    return;
  }
  RectangleDisableBG->hide();
  Shoot();
}

void TFrameSulo::TimerNoPictureTimer(TTimer*) {
  TimerNoPicture->SetEnabled(false);
  if (FShotState == TShotState::Running)
    AbandonShot(QString::fromUtf8("카메라에서 사진을 받지 못했습니다. 카메라를 확인하세요."));
}

void TFrameSulo::AbandonShot(const QString& why, bool boardFailed) {
  Trace("Shot given up : " + why.toStdString());
  RectangleProgressBG->hide();
  for (TTimer* timer : {TimerStop, TimerShoot, TimerDown, TimerUV, TimerNoPicture, TimerPictureDue, TimerCameraWait})
    timer->SetEnabled(false);
  FShotState = TShotState::Idle;
  FRunWaiting = false;
  if (ShootRepeatCount > 0) ShootRepeatCount = 0;
  ShowNotice(why);
  TTakePictureConfiguration* cfg = Configuration(FMode);
  const std::int32_t speed = cfg ? cfg->MotorSpeed : 10;
  // What the shot itself changed is undone: the UV light a UV shot switched
  // on, the rig a Sulo shot raised. The mode's working light stays for the
  // next shot. Even when the board fails now, the screen is enabled again.
  if (!boardFailed && FMode == TTakePictureMode::UV) Guarded([] { Board([](TDeviceModule& m) { m.LEDOff(); }); });
  if (!boardFailed && FMode == TTakePictureMode::Sulo)
    Guarded([&] { Board([&](TDeviceModule& m) { m.MotorDown(speed); }); });
  Notify<ISavePopup>(&ISavePopup::SetEnableScreen);
  RectangleDisableBG->hide();
}

void TFrameSulo::on_DownloadProgress(TCanon*, std::int32_t Percent) {
  // A large RAW file on a slow line is not given up on while it comes.
  if (TimerRawWait->IsRunning()) {
    TimerRawWait->SetEnabled(false);
    TimerRawWait->SetEnabled(true);
  }
  RectangleProgress->SetWidth(543.0 * std::clamp(Percent, 0, 100) / 100.0);
  RectangleProgressBG->show();
}

namespace {

// A body's RAW file, told by its name on the camera (".CR2", ".CR3",
// ".CRW"), or without a name by its signature (a TIFF with "CR" after its
// header, or an ISO box of brand "crx "). Anything else is the picture, a
// broken one included: that ends its shot as a broken picture does.
bool IsRawFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  if (!name.empty()) {
    const std::size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".CR2" || ext == ".CR3" || ext == ".CRW";
  }
  const auto at = [&](std::size_t i, const char* text) {
    const std::size_t n = std::strlen(text);
    return bytes.size() >= i + n && std::equal(text, text + n, bytes.begin() + static_cast<std::ptrdiff_t>(i));
  };
  return (at(0, "II*") && at(8, "CR")) || at(4, "ftypcrx ");
}

// "IMG_0001" of "IMG_0001.CR2": the two files of a shot share it.
std::string ShotStem(const std::string& name) { return name.substr(0, name.rfind('.')); }

// The RAW file's extension as the camera named it (".CR2", ".CR3"), for the
// file saved beside the picture; ".RAW" when the name has none.
std::string RawExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return ".RAW";
  std::string ext = name.substr(dot);
  // Only a name's own characters: nothing that could reach another folder.
  for (char c : ext)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.')) return ".RAW";
  return ext;
}

bool SameShot(const std::string& a, const std::string& b) { return !a.empty() && ShotStem(a) == ShotStem(b); }

// Whether the shot's image quality brings a JPEG, or a RAW file.
TShotFiles ShotFilesOf(const TShotRecord& record) {
  for (const TRecordedSetting& s : record.Settings)
    if (s.Name == "ImageSize") return FilesOfImageQuality(static_cast<std::uint32_t>(s.Code));
  return {false, true};
}

}  // namespace

void TFrameSulo::on_CameraTakePicture(TCanon*, TMemoryStream& Stream) {
  // The RAW file of a picture already answered belongs to no running shot:
  // that shot keeps its time-outs.
  if (IsRawFile(Stream.FileName(), Stream.Bytes()) && SameShot(FAnsweredWithoutRaw, Stream.FileName())) {
    TArrival late{Stream.Bytes(), Stream.FileName(), ArrivedRecord()};
    TakeLateRaw(late);
    return;
  }
  TimerNoPicture->SetEnabled(false);
  TimerPictureDue->SetEnabled(false);
  TimerCameraWait->SetEnabled(false);
  HideNotice(TNotice::CameraWait);
  RectangleProgressBG->hide();
  Arrive({std::vector<std::uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size()), Stream.FileName(),
          ArrivedRecord()});
}

void TFrameSulo::Arrive(TArrival arrival) {
  if (IsRawFile(arrival.Name, arrival.Bytes)) {
    // The RAW file of the picture on screen, whose JPEG came first.
    if (FShotState == TShotState::Showing && !FShownRawOnly && !FShownRaw && SameShot(FShownName, arrival.Name)) {
      Trace("RAW file arrived : " + arrival.Name);
      FShownRaw = std::move(arrival);
      FRawExpected = false;
      TimerRawWait->SetEnabled(false);
      // A Save that waited for it goes on.
      OnSavedFileMade();
      return;
    }
    if (SameShot(FAnsweredWithoutRaw, arrival.Name)) {
      TakeLateRaw(arrival);
      return;
    }
    if (FShotState == TShotState::Showing) {
      FPendingPictures.push_back(std::move(arrival));
      return;
    }
    // RAW alone by the shot's quality: nothing will come to show.
    const TShotFiles files = ShotFilesOf(arrival.Record);
    if (files.Raw && !files.Jpeg) {
      ShowRawOnly(std::move(arrival), QString::fromUtf8("RAW로만 촬영하는 설정이라 화면에 보일 사진이 없습니다."));
      return;
    }
    // Otherwise its JPEG is waited for. A RAW file of an earlier shot still
    // waiting is offered first, alone.
    if (FHeldRaw) {
      FPendingPictures.push_front(std::move(arrival));
      TimerRawWait->SetEnabled(false);
      TArrival earlier = std::move(*FHeldRaw);
      FHeldRaw.reset();
      ShowRawOnly(std::move(earlier), QString::fromUtf8("이 RAW 파일과 함께 올 JPEG 사진을 받지 못했습니다."));
      return;
    }
    Trace("RAW file waits for its JPEG : " + arrival.Name);
    FHeldRaw = std::move(arrival);
    TimerRawWait->SetEnabled(false);
    TimerRawWait->SetEnabled(true);
    return;
  }
  if (FShotState == TShotState::Showing) {
    // The picture on screen still waits for its answer: this one waits its
    // turn rather than take its place.
    FPendingPictures.push_back(std::move(arrival));
    return;
  }
  std::optional<TArrival> raw;
  if (FHeldRaw && SameShot(FHeldRaw->Name, arrival.Name)) {
    raw = std::move(FHeldRaw);
    FHeldRaw.reset();
    TimerRawWait->SetEnabled(false);
  } else if (FHeldRaw) {
    // The held RAW file belongs to another shot: offered alone first.
    FPendingPictures.push_front(std::move(arrival));
    TimerRawWait->SetEnabled(false);
    TArrival earlier = std::move(*FHeldRaw);
    FHeldRaw.reset();
    ShowRawOnly(std::move(earlier), QString::fromUtf8("이 RAW 파일과 함께 올 JPEG 사진을 받지 못했습니다."));
    return;
  }
  TakeArrivedPicture(std::move(arrival), std::move(raw));
}

void TFrameSulo::TimerRawWaitTimer() {
  TimerRawWait->SetEnabled(false);
  if (FHeldRaw) {
    // The JPEG never came: the RAW file is not lost for it.
    TArrival raw = std::move(*FHeldRaw);
    FHeldRaw.reset();
    ShowRawOnly(std::move(raw), QString::fromUtf8("이 RAW 파일과 함께 올 JPEG 사진을 받지 못했습니다."));
  } else if (FRawExpected) {
    // The RAW file never came: the picture is saved alone.
    Trace("RAW file never came : " + FShownName);
    FRawExpected = false;
    ShowNotice(QString::fromUtf8("카메라에서 RAW 파일을 받지 못했습니다. JPEG 사진만 저장됩니다."));
    OnSavedFileMade();
  }
}

void TFrameSulo::TakeLateRaw(const TArrival& raw) {
  FAnsweredWithoutRaw.clear();
  if (!FAnsweredSaved) {
    Trace("RAW file of a picture not saved, dropped : " + raw.Name);
    return;
  }
  // Beside its picture, under the picture's name.
  try {
    const std::string path = SaveBesidePicture(FAnsweredPath, raw.Bytes, RawExtension(raw.Name));
    Trace("Saved : " + path);
    ShowNotice(QString::fromUtf8("RAW 파일을 사진 옆에 저장했습니다: ") +
                   QFileInfo(QString::fromStdString(path)).fileName(),
               TNotice::Saved);
  } catch (const std::exception& e) {
    // Not lost for that: offered like any RAW file alone, once the screen is free.
    Trace(std::string("RAW file not saved beside its picture : ") + e.what());
    FPendingPictures.push_back(raw);
    FAnsweredWithoutRaw.clear();
    if (FShotState != TShotState::Showing) OfferPendingPicture();
  }
}

void TFrameSulo::ShowRawOnly(TArrival raw, const QString& why) {
  Trace("RAW file alone : " + raw.Name);
  if (FShotState == TShotState::Idle) {
    Notify<ISavePopup>(&ISavePopup::SetDisableBG);
    RectangleDisableBG->show();
  }
  FShotState = TShotState::Showing;
  FPicture = QImage();
  FSaved.reset();
  FSaveWaiting = false;
  FSavePreparer.Drop();
  FShownName = raw.Name;
  FShownRecord = raw.Record;
  FShownRaw = std::move(raw);
  FShownRawOnly = true;
  FRawExpected = false;
  ShowNotice(why + QString::fromUtf8("\nRAW 파일은 저장하면 받은 그대로 저장됩니다."));
  if (ShootRepeatCount > 0)
    OnClickSaveBtn();
  else
    Notify<ISavePopup>(&ISavePopup::OpenSavePopup);
}

TShotRecord TFrameSulo::ArrivedRecord() const {
  // A picture no shot of the booth asked for (the body's own button) is
  // recorded with the mode's settings as they are.
  if (FShotSettings) return ShotRecordOf(FShotMode, *FShotSettings, FFlipHorizontal, {}, FShotInRun);
  const TTakePictureConfiguration* cfg = FTakePictureConfiguration;
  return ShotRecordOf(FMode, cfg ? *cfg : TTakePictureConfiguration(), FFlipHorizontal, {}, false);
}

void TFrameSulo::OfferPendingPicture() {
  // A RAW file before its JPEG is held, and the JPEG taken with it at once.
  while (!FPendingPictures.empty() && FShotState != TShotState::Showing) {
    TArrival next = std::move(FPendingPictures.front());
    FPendingPictures.pop_front();
    Arrive(std::move(next));
  }
}

void TFrameSulo::TakeArrivedPicture(TArrival picture, std::optional<TArrival> raw) {
  const std::uint8_t* jpeg = picture.Bytes.data();
  const std::size_t size = picture.Bytes.size();
  TShotRecord record = std::move(picture.Record);
  if (!FComposer.Compose(jpeg, size, FPictureMarks, FFlipHorizontal, FPicture)) {
    const QString broken = QString::fromUtf8("카메라에서 받은 사진이 손상되었습니다. 다시 촬영하세요.");
    // Its RAW file is still the patient's picture: offered alone.
    if (raw) return ShowRawOnly(std::move(*raw), broken);
    // Nothing to show or save; the shot ends here rather than at the time-out.
    if (FShotState == TShotState::Running) AbandonShot(broken);
    return;
  }
  if (FShotState == TShotState::Idle) {
    // A picture after its shot was given up is still the patient's picture:
    // it is shown and offered like any other.
    Notify<ISavePopup>(&ISavePopup::SetDisableBG);
    RectangleDisableBG->show();
  }
  FShotState = TShotState::Showing;
  FShownName = picture.Name;
  FShownRawOnly = false;
  FShownRaw = std::move(raw);
  // Its RAW file may be waiting in the queue already (both came while the
  // picture before waited for its answer).
  if (!FShownRaw)
    for (auto it = FPendingPictures.begin(); it != FPendingPictures.end(); ++it)
      if (IsRawFile(it->Name, it->Bytes) && SameShot(FShownName, it->Name)) {
        FShownRaw = std::move(*it);
        FPendingPictures.erase(it);
        break;
      }
  // Its RAW file, when the shot brings one and it has not come yet, is
  // waited for (a Save waits too) for a while.
  FRawExpected = !FShownRaw && ShotFilesOf(record).Raw;
  if (FRawExpected) {
    TimerRawWait->SetEnabled(false);
    TimerRawWait->SetEnabled(true);
  }
  ImageTakePicture->Bitmap().SetImage(FPicture);
  ImageTakePicture->show();
  ImageLiveView->hide();
  // Its file is made meanwhile, from the camera's own data. A Save asked for
  // before the file is made goes on once it is (OnSavedFileMade), without
  // holding up the screen, its timers or the board's packets.
  FSaved.reset();
  FSaveWaiting = false;
  // The picture is composed with the mirror as it is now, and goes to the
  // folder now given unless the operator picks another.
  record.Mirror = FFlipHorizontal;
  record.Folder = FolderName(EditSaveLocation->Text().trimmed().toStdString());
  FShownRecord = record;
  QPointer<TFrameSulo> view(this);
  FSavePreparer.Start(std::move(picture.Bytes), FPicture, FFlipHorizontal,
                      TPictureComposer::MarkRects(FPicture.width(), FPicture.height(), FPictureMarks), SaveQuality,
                      std::move(record), [view] {
                        QMetaObject::invokeMethod(
                            view, [view] { Guarded([view] { if (view) view->OnSavedFileMade(); }); },
                            Qt::QueuedConnection);
                      });
  if (ShootRepeatCount > 0)
    OnClickSaveBtn();
  else
    Notify<ISavePopup>(&ISavePopup::OpenSavePopup);
}

std::string TFrameSulo::SaveShownPicture(const std::string& folder, const QDateTime& now, bool& madeFolder) {
  if (FPicture.isNull()) throw EPictureSave("There is no picture to save.");
  if (!FSaved) FSaved = FSavePreparer.Take();
  // Nothing prepared (the picture did not come from the camera): the shown
  // bitmap, whole.
  if (!FSaved) {
    FSaved = MakeSavedPicture(nullptr, 0, FPicture, false, {}, SaveQuality);
    TShotRecord record = FShownRecord;
    record.Folder = FolderName(folder);
    RecordShot(*FSaved, {}, FPicture, record);
  }
  if (FSaved->Jpeg.empty()) {
    FSaved.reset();
    throw EPictureSave("The picture could not be encoded.");
  }
  if (!FSaved->Lossless) Trace("Saved picture encoded whole: " + FSaved->Fallback);
  // Saved into another folder than the one its record was written for:
  // the record follows. A record that cannot be mended costs the picture
  // nothing.
  if (FSaved->Recorded && FSaved->RecordFolder != FolderName(folder)) {
    try {
      FSaved->Jpeg = TPictureMetadata::Amend(FSaved->Jpeg, {{"Folder", FolderName(folder)}});
      FSaved->RecordFolder = FolderName(folder);
    } catch (const std::exception& e) {
      Trace(std::string("Saved picture's folder not recorded: ") + e.what());
    }
  }
  if (!FSaved->Recorded) Trace("Saved picture without its record: " + FSaved->RecordFault);
  std::string path;
  if (FShownRaw) {
    // With its RAW file, under one name, both or neither; the picture's
    // record names the RAW file.
    const bool recorded = FSaved->Recorded;
    const std::vector<std::uint8_t>& jpeg = FSaved->Jpeg;
    const TSavedPair pair = SavePicturePair(
        folder, FShownRaw->Bytes, RawExtension(FShownRaw->Name),
        [&](const std::string& rawName) {
          if (!recorded) return jpeg;
          try {
            return TPictureMetadata::Amend(jpeg, {{"RawFile", rawName}});
          } catch (const std::exception& e) {
            Trace(std::string("Saved picture's RAW file not recorded: ") + e.what());
            return jpeg;
          }
        },
        now, &madeFolder);
    Trace("Saved : " + pair.Raw);
    path = pair.Jpeg;
    FSavedRaw = pair.Raw;
  } else {
    path = SavePictureFile(folder, FSaved->Jpeg, now, &madeFolder);
  }
  FSaved.reset();
  return path;
}

bool TFrameSulo::SavePictureTo(const std::string& folder) {
  try {
    bool madeFolder = false;
    std::string path;
    const QDateTime now = QDateTime::currentDateTime();
    FSavedRaw.clear();
    if (FShownRawOnly) {
      // A RAW file alone, as the camera sent it.
      if (!FShownRaw) throw EPictureSave("There is no picture to save.");
      path = SavePictureFile(folder, FShownRaw->Bytes, now, &madeFolder, RawExtension(FShownRaw->Name));
    } else {
      path = SaveShownPicture(folder, now, madeFolder);
    }
    Trace("Saved : " + path);
    // A new folder is made without a word; one that pictures went into
    // earlier and is gone now (removed, or on a drive that was swapped) is
    // made again, and the operator should know: the pictures before are not
    // where the new ones go.
    const bool remade = madeFolder && folder == FFolderSavedInto;
    if (remade && ShootRepeatCount > 1)
      ShowNotice(QString::fromUtf8("저장 폴더가 없어져서 다시 만들었습니다: ") + QString::fromStdString(folder),
                 TNotice::Folder);
    FFolderRemade = FFolderRemade || remade;
    FFolderSavedInto = folder;
    FSavedFile = path;
    return true;
  } catch (const std::exception& e) {
    // Any refusal of the system keeps the picture, not only the expected ones.
    Trace(std::string("Save failed : ") + e.what());
    // The picture stays on screen and the popup open: the operator can try
    // again or choose another folder.
    if (ShootRepeatCount > 0) ShootRepeatCount = 0;
    Notify<ISavePopup>(&ISavePopup::OpenSavePopup);
    Dialogs().ShowError("Sulo", e.what());
    return false;
  }
}

void TFrameSulo::OnClickSaveBtn() {
  const std::string folder = EditSaveLocation->Text().trimmed().isEmpty() ? std::string() : EditSaveLocation->Text().toStdString();
  // Without a folder the picture would go to the root of the file system:
  // ask for one instead.
  if (folder.empty()) {
    // A repeat run has no popup: the run stops here and the popup opens, so
    // the operator can answer whatever the folder chooser brings.
    if (ShootRepeatCount > 0) {
      ShootRepeatCount = 0;
      Notify<ISavePopup>(&ISavePopup::OpenSavePopup);
    }
    return OnClickSaveAsBtn();
  }
  if (!FSaved && !FSavePreparer.Ready() && FSavePreparer.Pending()) {
    Trace("Save waits for the picture's file");
    FSaveWaiting = true;
    return;
  }
  if (FRawExpected && !FShownRaw) {
    Trace("Save waits for the picture's RAW file");
    FSaveWaiting = true;
    return;
  }
  if (ShootRepeatCount <= 0) FFolderRemade = false;
  if (!SavePictureTo(folder)) return;
  HidePicture(true);
  if (ShootRepeatCount > 0) {
    --ShootRepeatCount;
    ++FRunSaved;
    if (ShootRepeatCount <= 0) {
      TellSaved(FRunSaved);
      // With a quick camera the last picture is saved before its rig is back
      // down or its UV light off: the screen comes back once those steps are
      // done (ContinueRun), so that a new shot neither moves a rig on its way
      // down nor loses its light to this shot's timer.
      if (SequenceRunning()) {
        FRunWaiting = true;
        Notify<ISavePopup>(&ISavePopup::SaveSuccess);
        return;
      }
      Notify<ISavePopup>(&ISavePopup::SetEnableScreen);
      Notify<ISavePopup>(&ISavePopup::SaveSuccess);
    } else {
      // Reported before the next shot starts, whose cover then stops the
      // popup's closing delay: nothing re-enables the screen mid-run. With a
      // quick camera the picture is saved while this shot's rig is still up
      // or its UV light still on: the next shot starts once those steps are
      // done, so that it neither moves a raised rig nor loses its light to
      // this shot's timer. The screen stays covered meanwhile.
      Notify<ISavePopup>(&ISavePopup::SaveSuccess);
      FRunWaiting = true;
      ContinueRun();
    }
    return;
  }
  TellSaved(1);
  Notify<ISavePopup>(&ISavePopup::SaveSuccess);
}

void TFrameSulo::TellSaved(int count) {
  const QFileInfo file(QString::fromStdString(FSavedFile));
  const QString folder = QDir::toNativeSeparators(file.absolutePath());
  QString text = count == 1 ? QString::fromUtf8("사진을 저장했습니다: ") + file.fileName()
                            : QString::fromUtf8("사진 %1장을 저장했습니다.").arg(count);
  if (count == 1 && !FSavedRaw.empty())
    text += QString::fromUtf8(" (RAW: ") + QFileInfo(QString::fromStdString(FSavedRaw)).fileName() + ")";
  text += QString::fromUtf8("\n저장 폴더: ") + folder;
  if (FFolderRemade) {
    ShowNotice(QString::fromUtf8("저장 폴더가 없어져서 다시 만들었습니다.\n") + text, TNotice::Folder);
    FFolderRemade = false;
    return;
  }
  ShowNotice(text, TNotice::Saved);
}

void TFrameSulo::OnSavedFileMade() {
  if (!FSaveWaiting || FShotState != TShotState::Showing) return;
  FSaveWaiting = false;
  OnClickSaveBtn();
}

void TFrameSulo::HidePicture(bool saved) {
  // Saved or not, its files are not wanted any more.
  FSavePreparer.Drop();
  FSaved.reset();
  FSaveWaiting = false;
  // A picture answered without its RAW file: should that come later, it is
  // dropped with a picture not saved and saved beside one that was.
  if (!FShownRawOnly && !FShownRaw && !FShownName.empty()) {
    FAnsweredWithoutRaw = FShownName;
    FAnsweredSaved = saved;
    FAnsweredPath = saved ? FSavedFile : std::string();
  }
  FShownRaw.reset();
  FShownName.clear();
  FRawExpected = false;
  FShownRawOnly = false;
  if (!FHeldRaw) TimerRawWait->SetEnabled(false);
  ImageTakePicture->hide();
  // The shown copy goes, so the next picture is composed into the same pixels.
  ImageTakePicture->Bitmap().Clear();
  ImageLiveView->show();
  FShotState = TShotState::Idle;
  // A picture that arrived meanwhile is offered next, once this answer is done.
  if (!FPendingPictures.empty()) QTimer::singleShot(0, this, [this] { Guarded([this] { OfferPendingPicture(); }); });
}

void TFrameSulo::OnClickSaveAsBtn() {
  const std::optional<std::string> folder = Dialogs().SelectDirectory(
      "Select save location",
      FolderDialogStart(TConfiguration::FInstance ? TConfiguration::FInstance->General().SaveLocation : std::string()));
  if (!folder) return;
  EditSaveLocation->SetText(QString::fromStdString(*folder));
  std::string configurationError;
  if (TConfiguration::FInstance) {
    TConfiguration::FInstance->General().SaveLocation = *folder;
    try {
      TConfiguration::FInstance->Save();
    } catch (const EConfigurationWrite& e) {
      configurationError = e.what();
    }
  }
  // The picture comes first; a configuration that could not be written is
  // reported after it was saved.
  OnClickSaveBtn();
  if (!configurationError.empty()) Dialogs().ShowError("Sulo", configurationError);
}

void TFrameSulo::OnClickDontSaveBtn() { HidePicture(); }

void TFrameSulo::EnableFuntion() {
  // A repeat run's next shot is under way, or a run waits for the last
  // shot's steps (for its next shot or for its end): the screen stays
  // covered, and ContinueRun gives it back.
  if ((FShotState == TShotState::Running && ShootRepeatCount > 0) || FRunWaiting) {
    Notify<ISavePopup>(&ISavePopup::SetDisableBG);
    return;
  }
  RectangleDisableBG->hide();
}
