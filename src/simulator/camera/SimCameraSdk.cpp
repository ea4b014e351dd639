// The simulated camera's C entry points: the SDK calls of camera/EDSDK.h.
//
// Each call goes through Call (delay, failure plan, call log); most then run
// under the body's lock once their need is met (Locked). The two downloads
// let the lock go while they render or stream, as a real transfer takes time.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "simulator/camera/SimCameraState.h"

using namespace SimCamera::Internal;

extern "C" {

EdsError EDSAPI EdsInitializeSDK() {
  // Marks the SDK up and starts the event thread, without checking whether it was already up.
  return Call(Named("EdsInitializeSDK"), [] {
    TSim& s = Sim();
    std::lock_guard guard(s.Lock);
    s.SdkUp = true;
    s.Events.Start();
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsTerminateSDK() {
  return Call(Named("EdsTerminateSDK"), [] {
    TSim& s = Sim();
    // When called from a handler running on the event thread, it answers INTERNAL_ERROR and stops
    // nothing.
    if (s.Events.OnThisThread()) return EDS_ERR_INTERNAL_ERROR;
    // Stop runs before the body's lock is taken, so a queued task that takes that lock, such as
    // RaiseShutdown's, is not blocked by this call. Because the SdkUp check comes after it,
    // terminating an SDK that is not up still stops the event thread before answering
    // INTERNAL_ERROR.
    s.Events.Stop();  // pending transfers and state events are dropped
    std::lock_guard guard(s.Lock);
    if (!s.SdkUp) return EDS_ERR_INTERNAL_ERROR;
    s.SdkUp = false;
    s.Session = false;
    // Every kind of object still held is counted, including lists and streams. Objects is then
    // emptied, so every old reference becomes unknown and EdsRelease on it answers INVALID_HANDLE.
    s.LeftAtTerminate = static_cast<int>(s.Objects.size());
    s.Objects.clear();
    s.PropertyHandler = nullptr;
    s.ObjectHandler = nullptr;
    s.StateHandler = nullptr;
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsGetCameraList(EdsCameraListRef* outCameraListRef) {
  return Locked(Named("EdsGetCameraList"), NeedSdk(), [&](TSim& s) {
    if (!outCameraListRef) return EDS_ERR_INVALID_POINTER;
    *outCameraListRef = NewObject(s, TKind::CameraList);
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsGetChildCount(EdsBaseRef inRef, EdsUInt32* outCount) {
  return Locked(Named("EdsGetChildCount", inRef), NeedObject(inRef, TKind::CameraList), [&](TSim& s, TObject&) {
    if (!outCount) return EDS_ERR_INVALID_POINTER;
    *outCount = s.Attached ? 1 : 0;
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsGetChildAtIndex(EdsBaseRef inRef, EdsInt32 inIndex, EdsBaseRef* outRef) {
  auto call = Named("EdsGetChildAtIndex", inRef);
  call.Param = inIndex;
  return Locked(std::move(call), NeedObject(inRef, TKind::CameraList), [&](TSim& s, TObject&) {
    if (!outRef) return EDS_ERR_INVALID_POINTER;
    // Only index 0 with an attached camera succeeds. Each success creates a new Camera object that
    // is not marked shut down, which is how a fresh list gives the camera again after
    // RaiseShutdown.
    if (inIndex != 0 || !s.Attached) return EDS_ERR_INVALID_INDEX;
    *outRef = NewObject(s, TKind::Camera);
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsGetDeviceInfo(EdsCameraRef inCameraRef, EdsDeviceInfo* outDeviceInfo) {
  return Locked(Named("EdsGetDeviceInfo", inCameraRef), NeedCamera(inCameraRef), [&](TSim& s) {
    if (!outDeviceInfo) return EDS_ERR_INVALID_POINTER;
    // Zeroing the whole record first leaves every unwritten field 0. snprintf cuts each string off
    // at EDS_MAX_NAME, terminator included.
    std::memset(outDeviceInfo, 0, sizeof *outDeviceInfo);
    std::snprintf(outDeviceInfo->szPortName, EDS_MAX_NAME, "SIM0");
    std::snprintf(outDeviceInfo->szDeviceDescription, EDS_MAX_NAME, "Canon EOS (simulated)");
    outDeviceInfo->deviceSubType = s.Legacy ? 0 : 1;
    return EDS_ERR_OK;
  });
}

// Answers even after EdsTerminateSDK (every reference is unknown by then).
EdsUInt32 EDSAPI EdsRelease(EdsBaseRef inRef) {
  // ReleaseObject receives `remaining`; unless it writes to it, the caller gets 0xFFFFFFFF. The
  // EdsError of the lambda does not reach the caller, only the count does.
  EdsUInt32 remaining = 0xFFFFFFFF;
  Call(Named("EdsRelease", inRef), [&] {
    TSim& s = Sim();
    std::lock_guard guard(s.Lock);
    return ReleaseObject(s, inRef, remaining) ? EDS_ERR_OK : EDS_ERR_INVALID_HANDLE;
  });
  return remaining;
}

EdsError EDSAPI EdsSetPropertyEventHandler(EdsCameraRef inCameraRef, EdsPropertyEvent inEvent,
                                           EdsPropertyEventHandler inHandler, EdsVoid* inContext) {
  auto call = Named("EdsSetPropertyEventHandler", inCameraRef);
  call.Id = inEvent;
  return Locked(std::move(call), NeedCamera(inCameraRef), [&](TSim& s) {
    // One handler slot serves the whole body, so registering through any camera reference replaces
    // the previous handler, and a null handler clears it.
    if (inEvent != kEdsPropertyEvent_All) return EDS_ERR_INVALID_PARAMETER;
    s.PropertyHandler = inHandler;
    s.PropertyContext = inContext;
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsSetObjectEventHandler(EdsCameraRef inCameraRef, EdsObjectEvent inEvent,
                                         EdsObjectEventHandler inHandler, EdsVoid* inContext) {
  auto call = Named("EdsSetObjectEventHandler", inCameraRef);
  call.Id = inEvent;
  return Locked(std::move(call), NeedCamera(inCameraRef), [&](TSim& s) {
    // Accepts only All and DirItemRequestTransfer.
    if (inEvent != kEdsObjectEvent_All && inEvent != kEdsObjectEvent_DirItemRequestTransfer)
      return EDS_ERR_INVALID_PARAMETER;
    s.ObjectHandler = inHandler;
    s.ObjectContext = inContext;
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsSetCameraStateEventHandler(EdsCameraRef inCameraRef, EdsStateEvent inEvent,
                                              EdsStateEventHandler inHandler, EdsVoid* inContext) {
  auto call = Named("EdsSetCameraStateEventHandler", inCameraRef);
  call.Id = inEvent;
  return Locked(std::move(call), NeedCamera(inCameraRef), [&](TSim& s) {
    // Accepts only All and Shutdown.
    if (inEvent != kEdsStateEvent_All && inEvent != kEdsStateEvent_Shutdown) return EDS_ERR_INVALID_PARAMETER;
    s.StateHandler = inHandler;
    s.StateContext = inContext;
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsOpenSession(EdsCameraRef inCameraRef) {
  return Locked(Named("EdsOpenSession", inCameraRef), NeedCamera(inCameraRef), [&](TSim& s) {
    // Needs only a live camera reference. Opening an already open session succeeds; sessions are
    // not counted.
    s.Session = true;
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsCloseSession(EdsCameraRef inCameraRef) {
  return Locked(Named("EdsCloseSession", inCameraRef), NeedSession(inCameraRef), [&](TSim& s) {
    s.Session = false;
    // Closing the session also lifts a UI lock that EdsSendStatusCommand set.
    s.UiLocked = false;
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsGetPropertyData(EdsBaseRef inRef, EdsPropertyID inPropertyID, EdsInt32 inParam,
                                   EdsUInt32 inPropertySize, EdsVoid* outPropertyData) {
  auto call = Named("EdsGetPropertyData", inRef);
  call.Id = inPropertyID;
  call.Param = inParam;
  call.Size = inPropertySize;
  return Locked(std::move(call), NeedSession(inRef), [&](TSim& s) {
    // CheckAccess runs first, so the copies below trust its check of the size and the pointer.
    // Four-byte properties come from Props, the white balance shift and the zoom position copy 8
    // bytes each, and anything else that passes CheckAccess is served from User1's raw bytes.
    if (EdsError e = CheckAccess(s, inPropertyID, inParam, inPropertySize, outPropertyData)) return e;
    if (IsFourByte(inPropertyID)) {
      const EdsUInt32 value = s.Props[inPropertyID];
      std::memcpy(outPropertyData, &value, 4);
    } else if (inPropertyID == kEdsPropID_WhiteBalanceShift) {
      std::memcpy(outPropertyData, s.WbShift, 8);
    } else if (inPropertyID == kEdsPropID_Evf_ZoomPosition) {
      std::memcpy(outPropertyData, &s.ZoomPos, 8);
    } else {
      std::memcpy(outPropertyData, s.User1.data(), PictureStyleBytes);
    }
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsSetPropertyData(EdsBaseRef inRef, EdsPropertyID inPropertyID, EdsInt32 inParam,
                                   EdsUInt32 inPropertySize, const EdsVoid* inPropertyData) {
  auto call = Named("EdsSetPropertyData", inRef);
  call.Id = inPropertyID;
  call.Param = inParam;
  call.Size = inPropertySize;
  // The words are captured before any check, so the log shows the attempted data even for writes
  // that are rejected.
  call.Data = Words(inPropertyData, inPropertySize);
  return Locked(std::move(call), NeedSession(inRef), [&](TSim& s) {
    if (EdsError e = CheckAccess(s, inPropertyID, inParam, inPropertySize, inPropertyData)) return e;
    if (IsFourByte(inPropertyID)) {
      EdsUInt32 value;
      std::memcpy(&value, inPropertyData, 4);
      // When a description exists, the value must be one of its codes, compared as a signed
      // number. The range checks below apply on top of that.
      if (auto d = s.Descs.find(inPropertyID); d != s.Descs.end()) {
        if (std::find(d->second.begin(), d->second.end(), static_cast<EdsInt32>(value)) == d->second.end())
          return EDS_ERR_INVALID_PARAMETER;
      }
      switch (inPropertyID) {
        case kEdsPropID_SaveTo:
          if (value < 1 || value > 3) return EDS_ERR_INVALID_PARAMETER;
          break;
        case kEdsPropID_Evf_Zoom:
          if (value != 1 && value != 5 && value != 10) return EDS_ERR_INVALID_PARAMETER;
          break;
        case kEdsPropID_Evf_Mode:
        case kEdsPropID_Evf_DepthOfFieldPreview:
          if (value > 1) return EDS_ERR_INVALID_PARAMETER;
          break;
        case kEdsPropID_Evf_OutputDevice:
          // The not-ready countdown restarts only when the PC bit goes from clear to set. With
          // NotReadyFrames at 2, the next two EdsDownloadEvfImage calls answer OBJECT_NOTREADY and
          // the third delivers a frame. Writing PC again while it is already set does not restart
          // the countdown.
          if ((value & kEdsEvfOutputDevice_PC) && !(s.Props[inPropertyID] & kEdsEvfOutputDevice_PC))
            s.NotReadyLeft = s.NotReadyFrames;  // the body needs a moment before the first frame
          break;
        default:
          break;
      }
      // The value is stored only after every check passes, so a rejected write leaves the old
      // value in place.
      s.Props[inPropertyID] = value;
    } else if (inPropertyID == kEdsPropID_WhiteBalanceShift) {
      EdsInt32 pair[2];
      std::memcpy(pair, inPropertyData, 8);
      // Both shift components must lie within -9..9; a pair such as (10, 0) is rejected whole.
      if (pair[0] < -9 || pair[0] > 9 || pair[1] < -9 || pair[1] > 9) return EDS_ERR_INVALID_PARAMETER;
      s.WbShift[0] = pair[0];
      s.WbShift[1] = pair[1];
    } else if (inPropertyID == kEdsPropID_Evf_ZoomPosition) {
      EdsPoint p;
      std::memcpy(&p, inPropertyData, 8);
      // Out-of-range positions are clamped rather than rejected.
      s.ZoomPos = ClampZoomPosition(p);
    } else {
      std::memcpy(s.User1.data(), inPropertyData, PictureStyleBytes);
    }
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsGetPropertyDesc(EdsBaseRef inRef, EdsPropertyID inPropertyID, EdsPropertyDesc* outPropertyDesc) {
  auto call = Named("EdsGetPropertyDesc", inRef);
  call.Id = inPropertyID;
  return Locked(std::move(call), NeedSession(inRef), [&](TSim& s) {
    if (!outPropertyDesc) return EDS_ERR_INVALID_POINTER;
    auto d = s.Descs.find(inPropertyID);
    // Fails when the property is marked removed or has no description.
    if (s.Removed.count(inPropertyID) || d == s.Descs.end()) return EDS_ERR_PROPERTIES_UNAVAILABLE;
    std::memset(outPropertyDesc, 0, sizeof *outPropertyDesc);
    outPropertyDesc->form = 1;
    outPropertyDesc->access = 1;
    // At most 128 codes fit in the record, so a list of 200 reports only its first 128.
    const std::size_t n = std::min<std::size_t>(d->second.size(), 128);
    outPropertyDesc->numElements = static_cast<EdsInt32>(n);
    std::copy_n(d->second.begin(), n, outPropertyDesc->propDesc);
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsSendStatusCommand(EdsCameraRef inCameraRef, EdsCameraStatusCommand inStatusCommand,
                                     EdsInt32 inParam) {
  auto call = Named("EdsSendStatusCommand", inCameraRef);
  call.Id = inStatusCommand;
  call.Param = inParam;
  return Locked(std::move(call), NeedSession(inCameraRef), [&](TSim& s) {
    if (inStatusCommand == kEdsCameraStatusCommand_UILock) {
      s.UiLocked = true;
    } else if (inStatusCommand == kEdsCameraStatusCommand_UIUnLock) {
      s.UiLocked = false;
    } else {
      return EDS_ERR_INVALID_PARAMETER;
    }
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsSendCommand(EdsCameraRef inCameraRef, EdsCameraCommand inCommand, EdsInt32 inParam) {
  auto call = Named("EdsSendCommand", inCameraRef);
  call.Id = inCommand;
  call.Param = inParam;
  return Locked(std::move(call), NeedSession(inCameraRef), [&](TSim& s) {
    if (inCommand == kEdsCameraCommand_TakePicture) {
      if (inParam != 0) return EDS_ERR_INVALID_PARAMETER;
      // Without the host bit in SaveTo the shot succeeds but no file is scheduled, so no transfer
      // event follows.
      if (s.Props[kEdsPropID_SaveTo] & kEdsSaveTo_Host) ScheduleTransfer(s);
      return EDS_ERR_OK;
    }
    if (inCommand == kEdsCameraCommand_DriveLensEvf) {
      if (!(s.Props[kEdsPropID_Evf_OutputDevice] & kEdsEvfOutputDevice_PC)) return EDS_ERR_NOT_SUPPORTED;
      int step;
      // Codes 1, 2 and 3 move focus by -1, -3 and -9, and codes 0x8001, 0x8002 and 0x8003 move it
      // by +1, +3 and +9.
      switch (inParam) {
        case 1: step = -1; break;
        case 2: step = -3; break;
        case 3: step = -9; break;
        case 0x8001: step = 1; break;
        case 0x8002: step = 3; break;
        case 0x8003: step = 9; break;
        default: return EDS_ERR_INVALID_PARAMETER;
      }
      // From 28, a +9 step stops at 30.
      s.Focus = std::clamp(s.Focus + step, -30, 30);
      return EDS_ERR_OK;
    }
    return EDS_ERR_NOT_SUPPORTED;
  });
}

EdsError EDSAPI EdsSetCapacity(EdsCameraRef inCameraRef, EdsCapacity inCapacity) {
  auto call = Named("EdsSetCapacity", inCameraRef);
  call.Data = {inCapacity.numberOfFreeClusters, inCapacity.bytesPerSector, inCapacity.reset};
  return Locked(std::move(call), NeedSession(inCameraRef), [&](TSim& s) {
    // Rejects a non-positive sector size or a negative cluster count; the reset field is not
    // checked.
    if (inCapacity.bytesPerSector <= 0 || inCapacity.numberOfFreeClusters < 0) return EDS_ERR_INVALID_PARAMETER;
    s.Capacity = inCapacity;
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsGetDirectoryItemInfo(EdsDirectoryItemRef inDirItemRef, EdsDirectoryItemInfo* outDirItemInfo) {
  return Locked(Named("EdsGetDirectoryItemInfo", inDirItemRef), NeedObject(inDirItemRef, TKind::DirItem),
                [&](TSim&, TObject& item) {
                  if (!outDirItemInfo) return EDS_ERR_INVALID_POINTER;
                  // An item without a file reports size 0.
                  WriteDirectoryItem(outDirItemInfo, item.File ? item.File->size() : 0, item.FileName,
                                     0xB101);  // our tag for JPEG
                  return EDS_ERR_OK;
                });
}

EdsError EDSAPI EdsCreateMemoryStream(EdsUInt64 inBufferSize, EdsStreamRef* outStream) {
  auto call = Named("EdsCreateMemoryStream");
  call.Size = inBufferSize;
  return Locked(std::move(call), NeedSdk(), [&](TSim& s) {
    if (!outStream) return EDS_ERR_INVALID_POINTER;
    // Buffers larger than 1 << 30 bytes are refused. The reserve sets capacity only, so the
    // stream's length stays 0 until something writes to it.
    if (inBufferSize > (1ull << 30)) return EDS_ERR_INVALID_LENGTH;
    *outStream = NewObject(s, TKind::Stream);
    Find(s, *outStream, TKind::Stream)->Data.reserve(static_cast<std::size_t>(inBufferSize));
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsSetProgressCallback(EdsBaseRef inRef, EdsProgressCallback inProgressCallback,
                                       EdsProgressOption inProgressOption, EdsVoid* inContext) {
  auto call = Named("EdsSetProgressCallback", inRef);
  call.Param = inProgressOption;
  return Locked(std::move(call), NeedObject(inRef, TKind::Stream), [&](TSim&, TObject& stream) {
    if (inProgressOption > 2) return EDS_ERR_INVALID_PARAMETER;
    // Option 0 clears the callback but still stores the context.
    stream.Progress = inProgressOption == 0 ? nullptr : inProgressCallback;
    stream.ProgressContext = inContext;
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsDownload(EdsDirectoryItemRef inDirItemRef, EdsUInt64 inReadSize, EdsStreamRef outStream) {
  auto call = Named("EdsDownload", inDirItemRef);
  call.Size = inReadSize;
  // Uses Call instead of Locked so it can make its own checks and release the lock between chunks.
  return Call(std::move(call), [&] {
    TSim& s = Sim();
    std::shared_ptr<const TBytes> file;
    EdsProgressCallback progress;
    EdsVoid* context;
    int chunkDelay;
    {
      std::lock_guard guard(s.Lock);
      if (!s.SdkUp) return EDS_ERR_INTERNAL_ERROR;
      TObject* item = Find(s, inDirItemRef, TKind::DirItem);
      TObject* stream = Find(s, outStream, TKind::Stream);
      if (!item || !stream || item->ShutDown) return EDS_ERR_INVALID_HANDLE;
      // inReadSize may be less than the file, in which case only that prefix is streamed.
      if (!item->File || inReadSize > item->File->size()) return EDS_ERR_INVALID_LENGTH;
      file = item->File;
      progress = stream->Progress;
      context = stream->ProgressContext;
      chunkDelay = s.ChunkDelay;
      // The stream is emptied first, so its contents are replaced rather than appended to.
      stream->Data.clear();
    }
    // Streams the file in ten chunks, reporting progress after each.
    const std::size_t total = static_cast<std::size_t>(inReadSize);
    // 1000 bytes stream as ten chunks of 100. 25 bytes give a chunk of 2 and thirteen pieces. 0
    // bytes make one empty pass that reports 100%.
    const std::size_t chunk = std::max<std::size_t>(total / 10, 1);
    std::size_t done = 0;
    do {
      const std::size_t n = std::min(chunk, total - done);
      {
        std::lock_guard guard(s.Lock);
        TObject* stream = Find(s, outStream, TKind::Stream);
        // The stream is looked up again on every chunk because it may have been released while the
        // lock was free.
        if (!stream) return EDS_ERR_INVALID_HANDLE;
        // A camera unplugged or shut down mid-transfer sends nothing more.
        const TObject* item = Find(s, inDirItemRef, TKind::DirItem);
        if (!s.Attached || !item || item->ShutDown) return EDS_ERR_DEVICE_NOT_FOUND;
        stream->Data.insert(stream->Data.end(), file->begin() + done, file->begin() + done + n);
      }
      done += n;
      // The delay and the progress callback run without the lock, so the callback can call into
      // the SDK.
      if (chunkDelay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(chunkDelay));
      if (progress) {
        EdsBool cancel = 0;
        // The percentage is the share of bytes done: after three chunks of a 1000-byte file it
        // reports 30.
        progress(static_cast<EdsUInt32>(total ? done * 100 / total : 100), context, &cancel);
        // A cancel returns at once, and the stream keeps the bytes already appended.
        if (cancel) return EDS_ERR_INTERNAL_ERROR;
      }
    } while (done < total);
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsDownloadComplete(EdsDirectoryItemRef inDirItemRef) {
  // Only checks that the directory item is a live reference; the download is not otherwise
  // tracked.
  return Locked(Named("EdsDownloadComplete", inDirItemRef), NeedObject(inDirItemRef, TKind::DirItem),
                [](TSim&, TObject&) { return EDS_ERR_OK; });
}

EdsError EDSAPI EdsDownloadCancel(EdsDirectoryItemRef inDirItemRef) {
  return Locked(Named("EdsDownloadCancel", inDirItemRef), NeedObject(inDirItemRef, TKind::DirItem),
                [](TSim&, TObject&) { return EDS_ERR_OK; });
}

EdsError EDSAPI EdsCreateEvfImageRef(EdsStreamRef inStreamRef, EdsEvfImageRef* outEvfImageRef) {
  return Locked(Named("EdsCreateEvfImageRef", inStreamRef), NeedObject(inStreamRef, TKind::Stream),
                [&](TSim& s, TObject&) {
                  if (!outEvfImageRef) return EDS_ERR_INVALID_POINTER;
                  *outEvfImageRef = NewObject(s, TKind::EvfImage);
                  // The image holds the stream's id rather than a pointer, so the stream is looked
                  // up again on every download.
                  Find(s, *outEvfImageRef, TKind::EvfImage)->Stream = Id(inStreamRef);
                  return EDS_ERR_OK;
                });
}

EdsError EDSAPI EdsDownloadEvfImage(EdsCameraRef inCameraRef, EdsEvfImageRef inEvfImageRef) {
  return Call(Named("EdsDownloadEvfImage", inCameraRef), [&] {
    TSim& s = Sim();
    TFrameRequest request;
    std::uintptr_t streamId;
    {
      std::lock_guard guard(s.Lock);
      TObject* none = nullptr;
      // Checks run in order: session, image, image's stream, PC output, countdown. Only a call
      // that gets past all of them increments Frames.
      if (EdsError e = CheckNeed(s, NeedSession(inCameraRef), none)) return e;
      TObject* image = Find(s, inEvfImageRef, TKind::EvfImage);
      if (!image) return EDS_ERR_INVALID_HANDLE;
      streamId = image->Stream;
      if (!s.Objects.count(streamId)) return EDS_ERR_INVALID_HANDLE;
      // This early answer does not use up NotReadyLeft.
      if (!(s.Props[kEdsPropID_Evf_OutputDevice] & kEdsEvfOutputDevice_PC)) return EDS_ERR_OBJECT_NOTREADY;
      if (s.NotReadyLeft > 0) {
        --s.NotReadyLeft;
        return EDS_ERR_OBJECT_NOTREADY;
      }
      request = {s.FrameWidth, s.FrameHeight, s.Props[kEdsPropID_Evf_Zoom], s.ZoomPos, s.Focus, ++s.Frames,
                 s.FrameFault, CurrentLook(s)};
    }
    // Rendering takes a while: the lock is let go meanwhile.
    TBytes frame = Frame(request);
    std::lock_guard guard(s.Lock);
    // The stream is looked up again after rendering because it may have been released while the
    // lock was free. The frame then replaces the stream's data whole.
    auto it = s.Objects.find(streamId);
    if (it == s.Objects.end() || it->second.Kind != TKind::Stream) return EDS_ERR_INVALID_HANDLE;
    it->second.Data = std::move(frame);
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsGetPointer(EdsStreamRef inStream, EdsVoid** outPointer) {
  return Locked(Named("EdsGetPointer", inStream), NeedObject(inStream, TKind::Stream), [&](TSim&, TObject& stream) {
    if (!outPointer) return EDS_ERR_INVALID_POINTER;
    *outPointer = stream.Data.data();
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsGetLength(EdsStreamRef inStream, EdsUInt64* outLength) {
  return Locked(Named("EdsGetLength", inStream), NeedObject(inStream, TKind::Stream), [&](TSim&, TObject& stream) {
    if (!outLength) return EDS_ERR_INVALID_POINTER;
    *outLength = stream.Data.size();
    return EDS_ERR_OK;
  });
}

}  // extern "C"
