// One connection's conversation with the simulated EOS body: each operation
// the client sends, and the body's answer (a response code with its
// parameters, and data for the operations that bring some). No sockets here:
// the server (PtpIpServer.h) carries the packets.
//
// What the body answers as, and to what:
// - GetDeviceInfo: Manufacturer "Canon Inc.", Model "Canon EOS 5D Mark IV",
//   vendor extension 6 ("microsoft.com: 1.0;", which libgphoto2 turns into
//   Canon's from the manufacturer), the operations below and the EOS events.
//   libgphoto2 takes the EOS paths (capture, configuration, preview) from
//   SetRemoteMode, RemoteReleaseOn, GetEvent and GetViewFinderData there.
// - OpenSession, CloseSession; every operation but GetDeviceInfo needs a
//   session (SessionNotOpen otherwise), OpenSession twice answers
//   SessionAlreadyOpen.
// - GetStorageIDs / EOS GetStorageIDs, GetStorageInfo / EOS GetStorageInfo,
//   GetObjectHandles, GetObjectInfo, EOS GetObjectInfoEx (the folder listing
//   libgphoto2 uses on EOS bodies), GetObject, GetPartialObject, EOS
//   GetPartialObject, DeleteObject, EOS TransferComplete: the card
//   (DCIM/100CANON) and the pictures waiting for the computer.
// - GetDevicePropDesc / GetDevicePropValue: the standard battery level only;
//   the EOS properties travel in GetEvent's list.
// - EOS GetEvent: always with data. The first call of a connection lists
//   every property's value and then the allowed values of those that have a
//   list; later calls list what changed since (a RequestDevicePropValue
//   lists its property again), then the pictures finished since: an
//   ObjectAddedEx record for one on the card, a RequestObjectTransfer record
//   for one waiting for the computer. The list ends with the 8-byte
//   terminator.
// - EOS SetDevicePropValueEx: a value outside the property's allowed list is
//   refused (InvalidDevicePropValue), a read-only property AccessDenied.
// - EOS RemoteReleaseOn with the full press (2, or 3 for the press with
//   focusing) takes a picture; RemoteReleaseOff, SetRemoteMode,
//   SetEventMode, KeepDeviceOn, PCHDDCapacity, SetUILock, ResetUILock,
//   AfCancel are taken as they come.
// - EOS GetViewFinderData: one record (length, type 1, JPEG) while the EVF
//   output includes the computer, Canon's "not ready" (0xA102) otherwise.
//   DriveLens moves the focus (live view only), Zoom sets 1, 5 or 10 times,
//   ZoomPosition the top-left corner of the magnified area.
// Anything else answers OperationNotSupported.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "simulator/ptpip/PtpIpBody.h"
#include "simulator/ptpip/PtpIpWire.h"

namespace PtpIp {

struct TOperation {
  std::uint16_t Code = 0;
  std::uint32_t Transaction = 0;
  std::vector<std::uint32_t> Params;
};

struct TReply {
  std::uint16_t Code = Rc::OK;
  std::vector<std::uint32_t> Params;
  std::optional<TBytes> Data;  // a data phase before the response
  bool ObjectData = false;     // the data is (part of) a picture
};

// An Operation Request's payload: the data phase it announces, the operation
// code, the transaction and up to five parameters (a short payload reads as
// zeros).
TOperation ParseOperationRequest(const TBytes& payload, std::uint32_t& phase);

// The operations the body lists in its device information.
std::vector<std::uint16_t> SupportedOperations();

class TSession {
 public:
  // `busyReleases`: while above zero, each RemoteReleaseOn takes one off it
  // and answers DeviceBusy.
  TSession(TBody& body, std::atomic<int>& busyReleases) : FBody(body), FBusyReleases(busyReleases) {}

  TReply Handle(const TOperation& operation, const TBytes& data);

  bool Open() const { return FOpen; }
  std::uint32_t RemoteMode() const { return FRemoteMode; }
  std::uint32_t EventMode() const { return FEventMode; }

 private:
  TBytes EventList();
  TReply ObjectData(std::uint32_t handle, std::uint64_t offset, std::uint64_t size, bool partial);

  TBody& FBody;
  std::atomic<int>& FBusyReleases;
  bool FOpen = false;
  std::uint32_t FRemoteMode = 0;
  std::uint32_t FEventMode = 0;
  // What the event list told this connection so far.
  std::map<std::uint16_t, TProperty> FReported;
};

}  // namespace PtpIp
