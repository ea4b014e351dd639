// What goes over the wire between libgphoto2 and the simulated EOS body: the
// PTP/IP packets, the little-endian PTP data inside them, and the PTP and
// Canon EOS codes the body knows. Standard library and POSIX sockets only.
//
// Every PTP/IP packet is a 32-bit length (header included) and a 32-bit type,
// then the type's payload. A client opens two TCP connections to the same
// port: the command connection (Init Command Request, answered with the
// connection number, the body's GUID and name) and then the event connection
// (Init Event Request carrying that number). Operations go over the command
// connection: an Operation Request, for operations that send data a Start
// Data packet (transaction, total length) with Data packets and a last End
// Data packet, and the Operation Response. Data the body answers with travels
// the same way before the response; an operation that fails answers its
// response alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PtpIp {

using TBytes = std::vector<std::uint8_t>;

// PTP/IP packet types.
enum TPacketType : std::uint32_t {
  InitCommandRequest = 1,
  InitCommandAck = 2,
  InitEventRequest = 3,
  InitEventAck = 4,
  InitFail = 5,
  OperationRequest = 6,
  OperationResponse = 7,
  EventPacket = 8,
  StartData = 9,
  DataPacket = 10,
  CancelTransaction = 11,
  EndData = 12,
  ProbeRequest = 13,
  ProbeResponse = 14,
};

// The data phase an Operation Request announces.
enum TDataPhase : std::uint32_t { NoDataOrDataIn = 1, DataOut = 2 };

// Operation codes: the standard ones, then Canon's EOS extension.
namespace Op {
constexpr std::uint16_t GetDeviceInfo = 0x1001;
constexpr std::uint16_t OpenSession = 0x1002;
constexpr std::uint16_t CloseSession = 0x1003;
constexpr std::uint16_t GetStorageIDs = 0x1004;
constexpr std::uint16_t GetStorageInfo = 0x1005;
constexpr std::uint16_t GetObjectHandles = 0x1007;
constexpr std::uint16_t GetObjectInfo = 0x1008;
constexpr std::uint16_t GetObject = 0x1009;
constexpr std::uint16_t DeleteObject = 0x100B;
constexpr std::uint16_t GetDevicePropDesc = 0x1014;
constexpr std::uint16_t GetDevicePropValue = 0x1015;
constexpr std::uint16_t GetPartialObject = 0x101B;

constexpr std::uint16_t EosGetStorageIDs = 0x9101;
constexpr std::uint16_t EosGetStorageInfo = 0x9102;
constexpr std::uint16_t EosGetPartialObject = 0x9107;
constexpr std::uint16_t EosGetDeviceInfoEx = 0x9108;
constexpr std::uint16_t EosGetObjectInfoEx = 0x9109;
constexpr std::uint16_t EosSetDevicePropValueEx = 0x9110;
constexpr std::uint16_t EosSetRemoteMode = 0x9114;
constexpr std::uint16_t EosSetEventMode = 0x9115;
constexpr std::uint16_t EosGetEvent = 0x9116;
constexpr std::uint16_t EosTransferComplete = 0x9117;
constexpr std::uint16_t EosPCHDDCapacity = 0x911A;
constexpr std::uint16_t EosSetUILock = 0x911B;
constexpr std::uint16_t EosResetUILock = 0x911C;
constexpr std::uint16_t EosKeepDeviceOn = 0x911D;
constexpr std::uint16_t EosRequestDevicePropValue = 0x9127;
constexpr std::uint16_t EosRemoteReleaseOn = 0x9128;
constexpr std::uint16_t EosRemoteReleaseOff = 0x9129;
constexpr std::uint16_t EosGetViewFinderData = 0x9153;
constexpr std::uint16_t EosDriveLens = 0x9155;
constexpr std::uint16_t EosZoom = 0x9158;
constexpr std::uint16_t EosZoomPosition = 0x9159;
constexpr std::uint16_t EosAfCancel = 0x9160;
}  // namespace Op

// Response codes.
namespace Rc {
constexpr std::uint16_t OK = 0x2001;
constexpr std::uint16_t GeneralError = 0x2002;
constexpr std::uint16_t SessionNotOpen = 0x2003;
constexpr std::uint16_t OperationNotSupported = 0x2005;
constexpr std::uint16_t InvalidStorageID = 0x2008;
constexpr std::uint16_t InvalidObjectHandle = 0x2009;
constexpr std::uint16_t DevicePropNotSupported = 0x200A;
constexpr std::uint16_t AccessDenied = 0x200F;
constexpr std::uint16_t DeviceBusy = 0x2019;
constexpr std::uint16_t InvalidParentObject = 0x201A;
constexpr std::uint16_t InvalidDevicePropValue = 0x201C;
constexpr std::uint16_t InvalidParameter = 0x201D;
constexpr std::uint16_t SessionAlreadyOpen = 0x201E;
// Canon's "not ready": no live-view frame yet, the lens cannot be driven.
constexpr std::uint16_t CanonNotReady = 0xA102;
}  // namespace Rc

// The records of the EOS event list (GetEvent's data).
namespace Ev {
constexpr std::uint32_t ObjectAddedEx = 0xC181;
constexpr std::uint32_t RequestObjectTransfer = 0xC186;
constexpr std::uint32_t PropValueChanged = 0xC189;
constexpr std::uint32_t AvailListChanged = 0xC18A;
}  // namespace Ev

// Canon EOS device property codes.
namespace Prop {
constexpr std::uint16_t Aperture = 0xD101;
constexpr std::uint16_t ShutterSpeed = 0xD102;
constexpr std::uint16_t ISOSpeed = 0xD103;
constexpr std::uint16_t ExpCompensation = 0xD104;
constexpr std::uint16_t AutoExposureMode = 0xD105;
constexpr std::uint16_t DriveMode = 0xD106;
constexpr std::uint16_t MeteringMode = 0xD107;
constexpr std::uint16_t FocusMode = 0xD108;
constexpr std::uint16_t WhiteBalance = 0xD109;
constexpr std::uint16_t ColorTemperature = 0xD10A;
constexpr std::uint16_t WhiteBalanceAdjustA = 0xD10B;
constexpr std::uint16_t WhiteBalanceAdjustB = 0xD10C;
constexpr std::uint16_t PictureStyle = 0xD110;
constexpr std::uint16_t BatteryPower = 0xD111;
constexpr std::uint16_t Owner = 0xD115;
constexpr std::uint16_t AvailableShots = 0xD11B;
constexpr std::uint16_t CaptureDestination = 0xD11C;
constexpr std::uint16_t ImageFormat = 0xD120;
constexpr std::uint16_t ShutterCounter = 0xD1AC;
constexpr std::uint16_t SerialNumber = 0xD1AF;
constexpr std::uint16_t EVFOutputDevice = 0xD1B0;
constexpr std::uint16_t EVFMode = 0xD1B1;
constexpr std::uint16_t Artist = 0xD1D0;
constexpr std::uint16_t Copyright = 0xD1D1;
constexpr std::uint16_t LensName = 0xD1D8;

// The standard battery level, the one property read with GetDevicePropDesc.
constexpr std::uint16_t BatteryLevel = 0x5001;
}  // namespace Prop

// Capture destinations: the memory card, or the computer (the picture waits
// in the body's memory until it is transferred).
constexpr std::uint32_t DestinationCard = 1;
constexpr std::uint32_t DestinationComputer = 4;

// EVF output device bits.
constexpr std::uint32_t OutputTft = 1;
constexpr std::uint32_t OutputPc = 2;

// Object formats and association type.
constexpr std::uint16_t FormatAssociation = 0x3001;
constexpr std::uint16_t FormatExifJpeg = 0x3801;
constexpr std::uint16_t FormatCanonRaw = 0xB103;  // a CR2
constexpr std::uint16_t AssociationGenericFolder = 0x0001;

// Appends little-endian values to a buffer.
class TWriter {
 public:
  TWriter& U8(std::uint8_t v) {
    FData.push_back(v);
    return *this;
  }
  TWriter& U16(std::uint16_t v) { return U8(std::uint8_t(v)).U8(std::uint8_t(v >> 8)); }
  TWriter& U32(std::uint32_t v) { return U16(std::uint16_t(v)).U16(std::uint16_t(v >> 16)); }
  TWriter& U64(std::uint64_t v) { return U32(std::uint32_t(v)).U32(std::uint32_t(v >> 32)); }
  TWriter& Bytes(const std::uint8_t* data, std::size_t size) {
    FData.insert(FData.end(), data, data + size);
    return *this;
  }
  TWriter& Bytes(const TBytes& bytes) { return Bytes(bytes.data(), bytes.size()); }
  // A PTP string: the count of UCS-2 characters with the terminating null,
  // then the characters; the empty string is a lone zero count.
  TWriter& String(const std::string& text);
  // A PTP array: the element count, then the elements.
  TWriter& U16Array(const std::vector<std::uint16_t>& values);
  TWriter& U32Array(const std::vector<std::uint32_t>& values);
  // UCS-2 characters ending with a null, with no count (the PTP/IP names).
  TWriter& Ucs2z(const std::string& text);
  // Overwrites a 32-bit value written before.
  void PutU32At(std::size_t offset, std::uint32_t v);

  std::size_t Size() const { return FData.size(); }
  const TBytes& Data() const { return FData; }
  TBytes Take() { return std::move(FData); }

 private:
  TBytes FData;
};

// Reads little-endian values; a read past the end gives zero and marks the
// reader failed.
class TReader {
 public:
  TReader(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
  explicit TReader(const TBytes& bytes) : TReader(bytes.data(), bytes.size()) {}

  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  std::uint64_t U64();
  void Skip(std::size_t n);
  // A PTP string (count, UCS-2), as UTF-8 for the characters below 0x800.
  std::string String();
  // UCS-2 characters up to a null (the PTP/IP names).
  std::string Ucs2z();
  std::vector<std::uint16_t> U16Array();
  std::vector<std::uint32_t> U32Array();

  std::size_t Offset() const { return FOffset; }
  std::size_t Left() const { return FSize - FOffset; }
  bool Failed() const { return FFailed; }

 private:
  bool Need(std::size_t n);

  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FOffset = 0;
  bool FFailed = false;
};

// One PTP/IP packet without its 8-byte header.
struct TPacket {
  std::uint32_t Type = 0;
  TBytes Payload;
};

// A whole packet, header and payload, ready to send.
TBytes Packet(std::uint32_t type, const TBytes& payload);

// How reading a packet from a socket ended.
enum class TReadResult { Packet, Closed, TimedOut, Stopped, Malformed };

// Reads one packet from the connected socket `fd`. Waits at most `firstByteMs`
// for it to begin (negative: for ever) and then at most `restMs` between parts
// of it; `stop` is looked at every 20 ms while waiting and ends the wait. A
// packet longer than `maxLength` is Malformed.
template <typename TStop>
TReadResult ReadPacket(int fd, TPacket& packet, int firstByteMs, int restMs, TStop&& stop,
                       std::uint32_t maxLength = 64u << 20);

// Sends all of `bytes`; false when the connection failed.
bool SendAll(int fd, const std::uint8_t* data, std::size_t size);
inline bool SendAll(int fd, const TBytes& bytes) { return SendAll(fd, bytes.data(), bytes.size()); }

// Waits until `fd` has data to read or its peer closed (true), `ms` passed
// or `stop` holds (false).
template <typename TStop>
bool WaitReadable(int fd, int ms, TStop&& stop);

namespace Internal {
// 1: readable, 0: timed out, -1: failed.
int PollReadable(int fd, int ms);
// Bytes read (0 at the end of the stream, -1 on failure).
long ReceiveSome(int fd, std::uint8_t* data, std::size_t size);
}  // namespace Internal

template <typename TStop>
bool WaitReadable(int fd, int ms, TStop&& stop) {
  constexpr int Slice = 20;
  for (int waited = 0; ms < 0 || waited < ms; waited += Slice) {
    if (stop()) return false;
    const int r = Internal::PollReadable(fd, ms < 0 ? Slice : std::min(Slice, ms - waited));
    if (r != 0) return true;  // data, the end or a failure: the read tells which
  }
  return false;
}

template <typename TStop>
TReadResult ReadPacket(int fd, TPacket& packet, int firstByteMs, int restMs, TStop&& stop, std::uint32_t maxLength) {
  std::uint8_t header[8];
  std::size_t got = 0;
  auto fill = [&](std::uint8_t* into, std::size_t size, int firstMs) {
    std::size_t have = 0;
    while (have < size) {
      if (!WaitReadable(fd, have == 0 && got == 0 ? firstMs : restMs, stop))
        return stop() ? TReadResult::Stopped : TReadResult::TimedOut;
      const long n = Internal::ReceiveSome(fd, into + have, size - have);
      if (n <= 0) return TReadResult::Closed;
      have += std::size_t(n);
      got += std::size_t(n);
    }
    return TReadResult::Packet;
  };
  if (TReadResult r = fill(header, sizeof header, firstByteMs); r != TReadResult::Packet) return r;
  TReader reader(header, sizeof header);
  const std::uint32_t length = reader.U32();
  packet.Type = reader.U32();
  if (length < 8 || length > maxLength) return TReadResult::Malformed;
  packet.Payload.assign(length - 8, 0);
  if (packet.Payload.empty()) return TReadResult::Packet;
  return fill(packet.Payload.data(), packet.Payload.size(), restMs);
}

}  // namespace PtpIp
