/*
 * Turns each decoded PTP operation into the body's reply, and builds the data blocks those replies
 * carry: device, storage and object information, folder listings, picture bytes and the EOS event
 * list. TSession::Handle checks the session state and support first, then dispatches on the
 * operation code, mostly to TBody. EventList compares the body's properties with FReported, the
 * per-connection record of what has already been sent. As a result, the first GetEvent lists
 * everything and later ones list only differences. Picture data is marked in the reply so the
 * server can treat it separately from other data.
 */
#include "simulator/ptpip/PtpIpSession.h"

#include <algorithm>

namespace PtpIp {
namespace {

constexpr std::uint32_t AllStorages = 0xFFFFFFFF;
constexpr std::uint32_t RootObjects = 0xFFFFFFFF;
// 32 << 30 is 32 GiB (34359738368 bytes), the fixed card size reported as the maximum capacity.
constexpr std::uint64_t CardCapacity = 32ull << 30;

// A record of the event list: `size` bytes, zeros but for its size and type.
struct TRecord {
  // The leading size word is the record's full length, so a reader can step from one record to the
  // next with it.
  TRecord(std::size_t size, std::uint32_t type) : Bytes(size, 0) {
    Put32(0, std::uint32_t(size));
    Put32(4, type);
  }
  void Put32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) Bytes[at + i] = std::uint8_t(v >> (8 * i));
  }
  void Put16(std::size_t at, std::uint16_t v) {
    Bytes[at] = std::uint8_t(v);
    Bytes[at + 1] = std::uint8_t(v >> 8);
  }
  void PutName(std::size_t at, const std::string& name) {
    // The name is not bounded here, so the record size chosen by the caller must leave room for
    // the name plus at least one zero byte after it.
    std::copy(name.begin(), name.end(), Bytes.begin() + std::ptrdiff_t(at));  // the zeros after end it
  }
  TBytes Bytes;
};

// An image format's files as the body describes them: the count, then for
// each its length, type (1 JPEG, 6 RAW), size and compression.
void WriteImageFormat(TWriter& w, std::uint32_t value) {
  // Example: value 0x1304 gives first 0x13 and second 0x04, so the count is 2. The first file is
  // written as type 1, size 1, compression 3; the second as type 6 (low nibble 4), size 0,
  // compression 4.
  const std::uint32_t first = (value >> 8) & 0xFF, second = value & 0xFF;
  w.U32(second ? 2 : 1);
  for (std::uint32_t file : {first, second}) {
    // When second is 0 only one file was counted, so the loop stops before writing an entry for
    // it.
    if (file == 0 && file != first) break;
    w.U32(0x10).U32((file & 0x0F) == 4 ? 6 : 1).U32(file >> 4).U32(file & 0x0F);
  }
}

void WriteValue(TWriter& w, const TProperty& p) {
  TWriter value;
  switch (p.Kind) {
    case TKind::String:
      // The string is written with its null and padded to a multiple of 4. For example, "ab" takes
      // 3 bytes and pads to 4, giving a 16-byte record.
      value.Bytes(reinterpret_cast<const std::uint8_t*>(p.Text.data()), p.Text.size()).U8(0);
      while (value.Size() % 4) value.U8(0);
      break;
    case TKind::ImageFormat: WriteImageFormat(value, p.Value); break;
    default: value.U32(p.Value); break;
  }
  // The 12 covers the record's own size, type and property code words that precede the value.
  w.U32(std::uint32_t(12 + value.Size())).U32(Ev::PropValueChanged).U32(p.Code).Bytes(value.Data());
}

void WriteAllowed(TWriter& w, const TProperty& p) {
  TWriter values;
  for (std::uint32_t v : p.Allowed) {
    if (p.Kind == TKind::ImageFormat) WriteImageFormat(values, v);
    else values.U32(v);
  }
  // The 20 covers size, type, code, the 3 and the element count, written before the values.
  w.U32(std::uint32_t(20 + values.Size())).U32(Ev::AvailListChanged).U32(p.Code).U32(3);
  w.U32(std::uint32_t(p.Allowed.size())).Bytes(values.Data());
}

// A picture finished: on the card it is added to the folder; for the
// computer the body asks for it to be transferred.
TBytes PictureRecord(const TObject& object) {
  // A nonzero storage means the picture was saved to the card; storage 0 means it waits for the
  // computer and gets the shorter transfer request.
  if (object.StorageID != 0) {
    TRecord r(0x38, Ev::ObjectAddedEx);
    r.Put32(0x08, object.Handle);
    r.Put32(0x0C, object.StorageID);
    r.Put16(0x10, object.Format);
    r.Put32(0x1C, std::uint32_t(object.Size()));
    r.Put32(0x20, object.Parent);
    r.PutName(0x28, object.Name);
    return r.Bytes;
  }
  TRecord r(0x2C, Ev::RequestObjectTransfer);
  r.Put32(0x08, object.Handle);
  r.Put16(0x0C, object.Format);
  r.Put32(0x14, std::uint32_t(object.Size()));
  r.PutName(0x1C, object.Name);
  return r.Bytes;
}

std::vector<std::uint16_t> EosEvents() {
  return {0xC181, 0xC182, 0xC185, 0xC186, 0xC187, 0xC189, 0xC18A, 0xC18B};
}

TBytes DeviceInfo() {
  TWriter w;
  w.U16(100).U32(6).U16(100).String("microsoft.com: 1.0;").U16(0);
  w.U16Array(SupportedOperations());
  std::vector<std::uint16_t> events{0x4002, 0x4003, 0x4004, 0x4005, 0x4006, 0x400C};
  for (std::uint16_t e : EosEvents()) events.push_back(e);
  w.U16Array(events);
  w.U16Array({Prop::BatteryLevel});
  w.U16Array({FormatExifJpeg, FormatCanonRaw});
  w.U16Array({FormatAssociation, FormatExifJpeg, FormatCanonRaw});
  w.String("Canon Inc.").String("Canon EOS 5D Mark IV").String("3-1.0.0").String("083021000001");
  return w.Take();
}

TBytes StorageInfo(const TBody& body) {
  const std::uint64_t used = body.CardBytesUsed();
  TWriter w;
  w.U16(4).U16(3).U16(0);  // removable RAM, DCF, read-write
  // The used bytes are clamped to the capacity, so free space bottoms out at 0 instead of wrapping
  // around.
  w.U64(CardCapacity).U64(CardCapacity - std::min(used, CardCapacity)).U32(body.Value(Prop::AvailableShots));
  w.String("SD").String("EOS_DIGITAL");
  return w.Take();
}

TBytes ObjectInfo(const TObject& o) {
  const bool folder = o.Format == FormatAssociation;
  TWriter w;
  w.U32(o.StorageID).U16(o.Format).U16(0).U32(std::uint32_t(o.Size()));
  w.U16(0).U32(0).U32(0).U32(0);  // no thumbnail
  w.U32(std::uint32_t(o.Width)).U32(std::uint32_t(o.Height)).U32(folder ? 0 : 24);
  w.U32(o.Parent).U16(folder ? AssociationGenericFolder : 0).U32(0).U32(0);
  w.String(o.Name).String(o.Date).String(o.Date).String("");
  return w.Take();
}

// EOS GetObjectInfoEx: the count, then an entry for each object.
TBytes FolderEntries(const TBody& body, const std::vector<std::uint32_t>& handles) {
  TWriter w;
  w.U32(std::uint32_t(handles.size()));
  for (std::uint32_t handle : handles) {
    const std::optional<TObject> o = body.Object(handle);
    // Each entry is a fixed 56 bytes. The name is cut to 12 characters, so at least four zero
    // bytes before the time at offset 52 terminate it.
    TRecord e(56, 0);
    e.Put32(0, 56);
    e.Put32(4, o->Handle);
    e.Put32(8, o->StorageID);
    e.Put16(12, o->Format);
    e.Put32(24, std::uint32_t(o->Size()));
    e.PutName(36, o->Name.substr(0, 12));
    e.Put32(52, o->Time);
    w.Bytes(e.Bytes);
  }
  return w.Take();
}

TBytes EosDeviceInfo(const std::vector<TProperty>& props) {
  TWriter w;
  // The leading word is written as 0 and then set to the finished block's length by PutU32At once
  // all arrays are in.
  w.U32(0);
  std::vector<std::uint32_t> events, codes;
  for (std::uint16_t e : EosEvents()) events.push_back(e);
  for (const TProperty& p : props) codes.push_back(p.Code);
  w.U32Array(events).U32Array(codes).U32Array({1});
  w.PutU32At(0, std::uint32_t(w.Size()));
  return w.Take();
}

TReply Answer(std::uint16_t code) {
  TReply reply;
  reply.Code = code;
  return reply;
}

TReply WithData(TBytes data) {
  TReply reply;
  reply.Data = std::move(data);
  return reply;
}

}  // namespace

std::vector<std::uint16_t> SupportedOperations() {
  return {Op::GetDeviceInfo,
          Op::OpenSession,
          Op::CloseSession,
          Op::GetStorageIDs,
          Op::GetStorageInfo,
          Op::GetObjectHandles,
          Op::GetObjectInfo,
          Op::GetObject,
          Op::DeleteObject,
          Op::GetDevicePropDesc,
          Op::GetDevicePropValue,
          Op::GetPartialObject,
          Op::EosGetStorageIDs,
          Op::EosGetStorageInfo,
          Op::EosGetPartialObject,
          Op::EosGetDeviceInfoEx,
          Op::EosGetObjectInfoEx,
          Op::EosSetDevicePropValueEx,
          Op::EosSetRemoteMode,
          Op::EosSetEventMode,
          Op::EosGetEvent,
          Op::EosTransferComplete,
          Op::EosPCHDDCapacity,
          Op::EosSetUILock,
          Op::EosResetUILock,
          Op::EosKeepDeviceOn,
          Op::EosRequestDevicePropValue,
          Op::EosRemoteReleaseOn,
          Op::EosRemoteReleaseOff,
          Op::EosGetViewFinderData,
          Op::EosDriveLens,
          Op::EosZoom,
          Op::EosZoomPosition,
          Op::EosAfCancel};
}

TBytes TSession::EventList() {
  TWriter w;
  std::vector<TProperty> lists;
  for (const TProperty& p : FBody.Properties()) {
    auto told = FReported.find(p.Code);
    const bool known = told != FReported.end();
    // The value first: libgphoto2 takes a property's list only once it has
    // its value.
    if (!known || told->second.Value != p.Value || told->second.Text != p.Text) WriteValue(w, p);
    // Lists are collected and written only after every value, so within one GetEvent reply every
    // value record comes before any list record.
    if (!p.Allowed.empty() && (!known || told->second.Allowed != p.Allowed)) lists.push_back(p);
    // Recording the property now means the next call writes only what changes from this state.
    FReported[p.Code] = p;
  }
  for (const TProperty& p : lists) WriteAllowed(w, p);
  for (const TObject& object : FBody.TakeNews()) w.Bytes(PictureRecord(object));
  // Size 8 and type 0 form the terminator record that ends the list.
  w.U32(8).U32(0);
  return w.Take();
}

TReply TSession::ObjectData(std::uint32_t handle, std::uint64_t offset, std::uint64_t size, bool partial) {
  const std::optional<TObject> object = FBody.Object(handle);
  if (!object || !object->Bytes) return Answer(Rc::InvalidObjectHandle);
  const TBytes& bytes = *object->Bytes;
  // An offset equal to the size is accepted and yields empty data; only an offset past the end is
  // refused.
  if (offset > bytes.size()) return Answer(Rc::InvalidParameter);
  // Example: with 1000 bytes, offset 900 and size 500, count is 100. GetObject passes ~0 as the
  // size and gets everything from the offset.
  const std::uint64_t count = std::min<std::uint64_t>(size, bytes.size() - offset);
  TReply reply;
  reply.Data = TBytes(bytes.begin() + std::ptrdiff_t(offset), bytes.begin() + std::ptrdiff_t(offset + count));
  reply.ObjectData = true;
  // Only the standard GetPartialObject reports the byte count sent as a response parameter; EOS
  // GetPartialObject does not.
  if (partial) reply.Params = {std::uint32_t(count)};
  return reply;
}

TOperation ParseOperationRequest(const TBytes& payload, std::uint32_t& phase) {
  TReader request(payload);
  phase = request.U32();
  TOperation op;
  op.Code = request.U16();
  op.Transaction = request.U32();
  while (request.Left() >= 4 && op.Params.size() < 5) op.Params.push_back(request.U32());
  return op;
}

TReply TSession::Handle(const TOperation& op, const TBytes& data) {
  // Parameters the request did not carry read as 0.
  auto param = [&](std::size_t i) { return i < op.Params.size() ? op.Params[i] : 0u; };
  // Device information is given before the session check because a client asks for it before
  // opening one.
  if (op.Code == Op::GetDeviceInfo) return WithData(DeviceInfo());
  if (op.Code == Op::OpenSession) {
    if (FOpen) return Answer(Rc::SessionAlreadyOpen);
    if (param(0) == 0) return Answer(Rc::InvalidParameter);
    FOpen = true;
    return Answer(Rc::OK);
  }
  const std::vector<std::uint16_t> supported = SupportedOperations();
  // The support check comes before the session check, so an unknown code answers
  // OperationNotSupported even without a session.
  if (std::find(supported.begin(), supported.end(), op.Code) == supported.end())
    return Answer(Rc::OperationNotSupported);
  if (!FOpen) return Answer(Rc::SessionNotOpen);

  switch (op.Code) {
    case Op::CloseSession:
      FOpen = false;
      return Answer(Rc::OK);
    case Op::GetStorageIDs:
    case Op::EosGetStorageIDs: {
      TWriter w;
      w.U32Array({TBody::CardStorage});
      return WithData(w.Take());
    }
    case Op::GetStorageInfo:
    case Op::EosGetStorageInfo:
      if (param(0) != TBody::CardStorage) return Answer(Rc::InvalidStorageID);
      return WithData(StorageInfo(FBody));
    case Op::GetObjectHandles: {
      if (param(0) != AllStorages && param(0) != TBody::CardStorage) return Answer(Rc::InvalidStorageID);
      // 0xFFFFFFFF is mapped to 0 and 0 to 0xFFFFFFFF before FBody.Children is called. Any other
      // value is a parent handle that must name a folder.
      const std::uint32_t parent = param(2) == RootObjects ? 0 : param(2) == 0 ? RootObjects : param(2);
      if (parent != 0 && parent != RootObjects) {
        const std::optional<TObject> folder = FBody.Object(parent);
        if (!folder || folder->Format != FormatAssociation) return Answer(Rc::InvalidParentObject);
      }
      std::vector<std::uint32_t> handles;
      for (std::uint32_t h : FBody.Children(parent))
        if (param(1) == 0 || FBody.Object(h)->Format == param(1)) handles.push_back(h);
      TWriter w;
      w.U32Array(handles);
      return WithData(w.Take());
    }
    case Op::EosGetObjectInfoEx: {
      if (param(0) != TBody::CardStorage) return Answer(Rc::InvalidStorageID);
      // Here only 0xFFFFFFFF is mapped (to 0); a parameter of 0 is used as given.
      const std::uint32_t parent = param(1) == RootObjects ? 0 : param(1);
      if (parent != 0) {
        const std::optional<TObject> folder = FBody.Object(parent);
        if (!folder || folder->Format != FormatAssociation) return Answer(Rc::InvalidObjectHandle);
      }
      return WithData(FolderEntries(FBody, FBody.Children(parent)));
    }
    case Op::GetObjectInfo: {
      const std::optional<TObject> object = FBody.Object(param(0));
      if (!object) return Answer(Rc::InvalidObjectHandle);
      return WithData(ObjectInfo(*object));
    }
    case Op::GetObject: return ObjectData(param(0), 0, ~0ull, false);
    case Op::GetPartialObject: return ObjectData(param(0), param(1), param(2), true);
    case Op::EosGetPartialObject: return ObjectData(param(0), param(1), param(2), false);
    case Op::DeleteObject: return Answer(FBody.DeleteObject(param(0)) ? Rc::OK : Rc::InvalidObjectHandle);
    case Op::EosTransferComplete:
      return Answer(FBody.TransferComplete(param(0)) ? Rc::OK : Rc::InvalidObjectHandle);
    case Op::GetDevicePropDesc: {
      if (param(0) != Prop::BatteryLevel) return Answer(Rc::DevicePropNotSupported);
      TWriter w;
      w.U16(Prop::BatteryLevel).U16(0x0002).U8(0).U8(100).U8(100);  // UINT8, read-only, full
      w.U8(1).U8(0).U8(100).U8(1);                                 // a range 0-100, step 1
      return WithData(w.Take());
    }
    case Op::GetDevicePropValue:
      if (param(0) != Prop::BatteryLevel) return Answer(Rc::DevicePropNotSupported);
      return WithData({100});
    case Op::EosGetDeviceInfoEx: return WithData(EosDeviceInfo(FBody.Properties()));
    case Op::EosSetDevicePropValueEx: {
      TReader reader(data);
      const std::uint32_t size = reader.U32();
      const std::uint32_t code = reader.U32();
      // The data is size, code, then the value. The size must cover at least those 8 bytes and no
      // more than was received, so a size of 12 hands 4 value bytes to SetProperty.
      if (reader.Failed() || size < 8 || size > data.size()) return Answer(Rc::InvalidDevicePropValue);
      return Answer(FBody.SetProperty(std::uint16_t(code), data.data() + 8, size - 8));
    }
    case Op::EosRequestDevicePropValue:
      if (!FBody.Property(std::uint16_t(param(0)))) return Answer(Rc::GeneralError);
      // Forgetting the property makes the next GetEvent treat it as unknown and send its value and
      // list again.
      FReported.erase(std::uint16_t(param(0)));
      return Answer(Rc::OK);
    case Op::EosGetEvent: return WithData(EventList());
    case Op::EosSetRemoteMode:
      FRemoteMode = param(0);
      return Answer(Rc::OK);
    case Op::EosSetEventMode:
      FEventMode = param(0);
      return Answer(Rc::OK);
    case Op::EosRemoteReleaseOn: {
      // On failure compare_exchange_weak reloads busy, so a count changed meanwhile by
      // BusyReleases is honoured. The count is only decremented while above zero, and each
      // successful decrement answers DeviceBusy once.
      for (int busy = FBusyReleases.load(); busy > 0;)
        if (FBusyReleases.compare_exchange_weak(busy, busy - 1)) return Answer(Rc::DeviceBusy);
      // Bit 2 is set for 2 and 3, so either full press takes a picture; 1 alone does not.
      if (param(0) & 2) FBody.Release();
      return Answer(Rc::OK);
    }
    case Op::EosGetViewFinderData: {
      TBytes jpeg = FBody.Frame();
      // An empty frame means there is no live view output for the computer, which is answered with
      // the not-ready code.
      if (jpeg.empty()) return Answer(Rc::CanonNotReady);
      TWriter w;
      // The record length counts its own length and type words as well as the JPEG bytes.
      w.U32(std::uint32_t(jpeg.size() + 8)).U32(1).Bytes(jpeg);
      return WithData(w.Take());
    }
    case Op::EosDriveLens: return Answer(FBody.DriveLens(param(0)));
    case Op::EosZoom: return Answer(FBody.Zoom(param(0)));
    case Op::EosZoomPosition: return Answer(FBody.ZoomPosition(param(0), param(1)));
    default:  // RemoteReleaseOff, KeepDeviceOn, PCHDDCapacity, the UI lock, AfCancel
      return Answer(Rc::OK);
  }
}

}  // namespace PtpIp
