// The simulated EOS body over PTP/IP: the handshake on two connections, the
// session, the EOS event list and the properties it takes. The gphoto2 check
// (ptpip_gphoto2_check.sh) drives the body with libgphoto2.
#include "PtpIpClient.h"

using namespace PtpIp;
using namespace PtpIpTesting;

namespace {


TEST_F(PtpIpTest, HandshakeGivesTheNumberNameAndSessionAndRefusesAnotherNumber) {
  TClient client(Server.Port());
  ASSERT_TRUE(client.Ready);
  EXPECT_EQ(client.CameraName, "Canon EOS 5D Mark IV");
  EXPECT_EQ(client.Number >> 16, std::uint32_t(Server.Port()));
  EXPECT_EQ(Server.ClientName(), "booth-pc");

  // Only the device information is there before the session.
  EXPECT_EQ(client.Transact(Op::GetStorageIDs).Code, Rc::SessionNotOpen);
  EXPECT_EQ(client.Transact(Op::EosGetEvent).Code, Rc::SessionNotOpen);
  const TResult info = client.Transact(Op::GetDeviceInfo);
  ASSERT_EQ(info.Code, Rc::OK);
  const std::vector<std::string> strings = Strings(info.Data);
  ASSERT_GE(strings.size(), 4u);
  EXPECT_EQ(strings[1], "Canon Inc.");
  EXPECT_EQ(strings[2], "Canon EOS 5D Mark IV");
  for (std::uint16_t op : {Op::EosSetRemoteMode, Op::EosGetEvent, Op::EosRemoteReleaseOn, Op::EosGetViewFinderData,
                           Op::EosSetDevicePropValueEx, Op::GetPartialObject})
    EXPECT_TRUE(Supports(info.Data, op)) << std::hex << op;
  EXPECT_EQ(client.Open(), Rc::OK);
  EXPECT_EQ(client.Open(), Rc::SessionAlreadyOpen);
  EXPECT_EQ(client.Transact(0x9999).Code, Rc::OperationNotSupported);
}

TEST_F(PtpIpTest, EventConnectionWithAnotherNumberGetsInitFail) {
  const int command = Connect(Server.Port());
  TBytes request(16, 1);
  PutUcs2z(request, "x");
  Put32(request, 0x00010000);
  TBytes packet;
  Put32(packet, std::uint32_t(request.size() + 8));
  Put32(packet, InitCommandRequest);
  packet.insert(packet.end(), request.begin(), request.end());
  ASSERT_EQ(::send(command, packet.data(), packet.size(), MSG_NOSIGNAL), ssize_t(packet.size()));
  std::uint8_t ack[8];
  ASSERT_EQ(::recv(command, ack, 8, MSG_WAITALL), 8);
  std::vector<std::uint8_t> rest(Le32(ack) - 8);
  ASSERT_EQ(::recv(command, rest.data(), rest.size(), MSG_WAITALL), ssize_t(rest.size()));
  const std::uint32_t number = Le32(rest.data());

  const int event = Connect(Server.Port());
  TBytes wrong;
  Put32(wrong, 12);
  Put32(wrong, InitEventRequest);
  Put32(wrong, number + 1);
  ASSERT_EQ(::send(event, wrong.data(), wrong.size(), MSG_NOSIGNAL), 12);
  std::uint8_t answer[8];
  ASSERT_EQ(::recv(event, answer, 8, MSG_WAITALL), 8);
  EXPECT_EQ(Le32(answer + 4), std::uint32_t(InitFail));
  ::close(event);
  ::close(command);
}

// libgphoto2 makes its event connection to the standard port whatever the
// command port: the server holding it passes the connection on to the one
// whose number it carries.
TEST(PtpIpEventPort, EventConnectionToAnotherServersEventPortIsPassedOn) {
  // A free port stands for the standard one.
  int eventPort = 0;
  {
    TServer probe(0, 0);
    eventPort = probe.Port();
  }
  TServer holder(0, eventPort);
  TServer other(0, eventPort);
  // One of them takes the port.
  for (const auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;) {
    const int probe = Connect(eventPort);
    if (probe >= 0) {
      ::close(probe);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (TServer* server : {&holder, &other}) {
    TClient client(server->Port(), eventPort);
    ASSERT_TRUE(client.Ready) << server->Port();
    EXPECT_EQ(client.Open(), Rc::OK);
    EXPECT_TRUE(server->Connected());
  }
}

TEST_F(PtpIpTest, EventListGivesValuesThenAllowedListsThenOnlyChanges) {
  auto client = Session();
  const std::vector<TRecord> first = client->Events();
  std::map<std::uint32_t, TRecord> values, lists;
  bool listSeen = false;
  for (const TRecord& r : first) {
    if (r.Type == Ev::PropValueChanged) {
      EXPECT_FALSE(listSeen) << "a value after the allowed lists: libgphoto2 drops a list it has no value for";
      values[r.At(8)] = r;
    } else if (r.Type == Ev::AvailListChanged) {
      listSeen = true;
      lists[r.At(8)] = r;
    }
  }
  // The booth's exposure, as libgphoto2 shows it: f/5.6, 1/125, ISO 100.
  EXPECT_EQ(values.at(Prop::Aperture).At(12), 0x30u);
  EXPECT_EQ(values.at(Prop::ShutterSpeed).At(12), 0x70u);
  EXPECT_EQ(values.at(Prop::ISOSpeed).At(12), 0x48u);
  EXPECT_EQ(values.at(Prop::CaptureDestination).At(12), DestinationCard);
  EXPECT_GT(values.at(Prop::AvailableShots).At(12), 0u);  // libgphoto2 waits for it before a capture
  EXPECT_EQ(values.at(Prop::LensName).Name(12), "EF100mm f/2.8L MACRO IS USM");
  // Large fine JPEG: one file, JPEG, large, fine.
  const TRecord& format = values.at(Prop::ImageFormat);
  EXPECT_EQ(format.At(12), 1u);
  EXPECT_EQ(format.At(16), 0x10u);
  EXPECT_EQ(format.At(20), 1u);
  EXPECT_EQ(format.At(24), 0u);
  EXPECT_EQ(format.At(28), 3u);
  // The ISO list: type 3, its count, the values in four bytes each.
  const TRecord& iso = lists.at(Prop::ISOSpeed);
  EXPECT_EQ(iso.At(12), 3u);
  ASSERT_EQ(iso.Bytes.size(), 20 + 4 * iso.At(16));
  EXPECT_EQ(iso.At(20), 0x48u);
  EXPECT_EQ(iso.At(20 + 4 * 10), 0x63u);  // ISO 1000
  EXPECT_EQ(lists.count(Prop::FocusMode), 0u);
  EXPECT_GT(lists.at(Prop::ImageFormat).At(16), 1u);

  // Nothing changed since.
  EXPECT_TRUE(client->Events().empty());

  // A change is listed once; a request lists a value again.
  ASSERT_EQ(client->SetProperty(Prop::ISOSpeed, 0x58), Rc::OK);
  std::vector<TRecord> changes = client->Events();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].At(8), Prop::ISOSpeed);
  EXPECT_EQ(changes[0].At(12), 0x58u);
  EXPECT_TRUE(client->Events().empty());
  EXPECT_EQ(client->Transact(Op::EosRequestDevicePropValue, {Prop::SerialNumber}).Code, Rc::OK);
  changes = client->Events();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].Name(12), "083021000001");
  EXPECT_EQ(client->Transact(Op::EosRequestDevicePropValue, {0xD1FF}).Code, Rc::GeneralError);

  // A new connection is told everything again, with the value set before.
  client.reset();
  auto next = Session();
  bool isoSeen = false;
  for (const TRecord& r : next->Events())
    if (r.Type == Ev::PropValueChanged && r.At(8) == Prop::ISOSpeed) isoSeen = r.At(12) == 0x58;
  EXPECT_TRUE(isoSeen);
}

TEST_F(PtpIpTest, SetDevicePropValueExRefusesWhatTheBodyCannotTake) {
  auto client = Session();
  struct TCase {
    std::uint16_t Code;
    std::uint32_t Value;
    std::uint16_t Expected;
  } cases[] = {
      {Prop::Aperture, 0x38, Rc::OK},                        // f/8
      {Prop::Aperture, 0x31, Rc::InvalidDevicePropValue},    // no such stop
      {Prop::ShutterSpeed, 0x0C, Rc::OK},                    // Bulb
      {Prop::ISOSpeed, 0xA0, Rc::InvalidDevicePropValue},    // beyond the list
      {Prop::WhiteBalance, 9, Rc::OK},                       // colour temperature
      {Prop::ColorTemperature, 3150, Rc::InvalidDevicePropValue},
      {Prop::WhiteBalanceAdjustA, std::uint32_t(-9), Rc::OK},
      {Prop::FocusMode, 0, Rc::AccessDenied},                // the lens switch
      {Prop::AvailableShots, 5, Rc::AccessDenied},
      {0xD1FF, 1, Rc::DevicePropNotSupported},
  };
  for (const TCase& c : cases) {
    const std::uint32_t before = Server.Body().Value(c.Code);
    EXPECT_EQ(client->SetProperty(c.Code, c.Value), c.Expected) << std::hex << c.Code << " " << c.Value;
    EXPECT_EQ(Server.Body().Value(c.Code), c.Expected == Rc::OK ? c.Value : before) << std::hex << c.Code;
  }

  // Strings and image formats in their own layouts.
  TBytes artist;
  Put32(artist, 8 + 6);
  Put32(artist, Prop::Artist);
  for (char c : std::string("Sulo\0\0", 6)) artist.push_back(std::uint8_t(c));
  EXPECT_EQ(client->Transact(Op::EosSetDevicePropValueEx, {}, &artist).Code, Rc::OK);
  EXPECT_EQ(Server.Body().Property(Prop::Artist)->Text, "Sulo");
  TBytes format;
  for (std::uint32_t v : {8u + 20u, std::uint32_t(Prop::ImageFormat), 1u, 0x10u, 1u, 2u, 3u}) Put32(format, v);
  EXPECT_EQ(client->Transact(Op::EosSetDevicePropValueEx, {}, &format).Code, Rc::OK);
  EXPECT_EQ(Server.Body().Value(Prop::ImageFormat), SmallFineJpeg);
  format[20] = 7;  // a size the body does not offer
  EXPECT_EQ(client->Transact(Op::EosSetDevicePropValueEx, {}, &format).Code, Rc::InvalidDevicePropValue);
  format[20] = 2;
  format[16] = 7;  // neither JPEG nor RAW
  EXPECT_EQ(client->Transact(Op::EosSetDevicePropValueEx, {}, &format).Code, Rc::InvalidDevicePropValue);
  EXPECT_EQ(Server.Body().Value(Prop::ImageFormat), SmallFineJpeg);
}

}  // namespace
