// The simulated EOS body over PTP/IP: pictures to the card and to the
// computer, live view, and the faults offered to the programs that drive it.
#include "PtpIpClient.h"

using namespace PtpIp;
using namespace PtpIpTesting;

namespace {


// The computer as destination: a half press (parameter 1) must bring no transfer request. A press
// with parameter 2 and its release must bring a RequestObjectTransfer record whose picture
// downloads whole and decodes at full size. The card must stay empty. Once EosTransferComplete
// names the handle, the picture can no longer be read.
TEST_F(PtpIpTest, PictureForTheComputerIsAskedForTransferredWholeAndThenGone) {
  auto client = Session();
  ASSERT_EQ(client->SetProperty(Prop::CaptureDestination, DestinationComputer), Rc::OK);
  // Empties the event list, so the records read below can only come from the presses that follow.
  client->Events();
  EXPECT_EQ(client->Transact(Op::EosRemoteReleaseOn, {1, 0}).Code, Rc::OK);  // half press: no picture
  // The event list is read only after the body's WaitForPictures returns true, so any
  // RequestObjectTransfer from the half press would be in it and fail the check below.
  EXPECT_TRUE(Server.Body().WaitForPictures(5000));
  for (const TRecord& r : client->Events()) EXPECT_NE(r.Type, Ev::RequestObjectTransfer);
  EXPECT_EQ(client->Transact(Op::EosRemoteReleaseOn, {2, 0}).Code, Rc::OK);
  EXPECT_EQ(client->Transact(Op::EosRemoteReleaseOff, {2}).Code, Rc::OK);

  const std::optional<TRecord> request = client->WaitFor(Ev::RequestObjectTransfer);
  ASSERT_TRUE(request);
  // The handle sits at byte 8 of the record and the size at byte 0x14. The size bounds Download's
  // loop, so the picture must come back with exactly that many bytes.
  const std::uint32_t handle = request->At(8), size = request->At(0x14);
  EXPECT_EQ(Le16(request->Bytes.data() + 0x0C), FormatExifJpeg);
  EXPECT_EQ(request->Name(0x1C), "IMG_0001.JPG");
  const TBytes picture = client->Download(handle, size);
  ASSERT_EQ(picture.size(), size);
  TImage image;
  ASSERT_TRUE(Decode(picture, image));
  EXPECT_EQ(image.Width, 5184);  // the sensor's landscape picture
  EXPECT_EQ(image.Height, 3456);
  // The card did not get it.
  EXPECT_EQ(Server.Body().Children(TBody::PictureFolder).size(), 0u);
  // One actuation is counted even though nothing reached the card.
  EXPECT_EQ(Server.Body().Value(Prop::ShutterCounter), 1u);

  EXPECT_EQ(client->Transact(Op::EosTransferComplete, {handle}).Code, Rc::OK);
  // After the transfer is marked complete, the handle is refused even for a 1024-byte read from
  // offset 0.
  EXPECT_EQ(client->Transact(Op::GetPartialObject, {handle, 0, 1024}).Code, Rc::InvalidObjectHandle);
}

TEST_F(PtpIpTest, PictureOnTheCardIsAddedToItsFolderAndCanBeReadAndDeleted) {
  auto client = Session();
  // The list is emptied before the destination is set, so the property's change record is still
  // pending. WaitFor passes over it while it looks for ObjectAddedEx.
  client->Events();
  ASSERT_EQ(client->SetProperty(Prop::CaptureDestination, DestinationCard), Rc::OK);
  EXPECT_EQ(client->Transact(Op::EosRemoteReleaseOn, {3, 0}).Code, Rc::OK);  // full press with focusing
  const std::optional<TRecord> added = client->WaitFor(Ev::ObjectAddedEx);
  ASSERT_TRUE(added);
  // In ObjectAddedEx the handle is at byte 8, the storage at 0x0C, the parent folder at 0x20 and
  // the file name at 0x28.
  const std::uint32_t handle = added->At(8);
  EXPECT_EQ(added->At(0x0C), TBody::CardStorage);
  EXPECT_EQ(added->At(0x20), TBody::PictureFolder);
  EXPECT_EQ(added->Name(0x28), "IMG_0001.JPG");

  // The folder listing libgphoto2 uses on EOS bodies: DCIM at the root,
  // 100CANON in it, the picture in that.
  auto listing = [&](std::uint32_t parent) {
    const TResult r = client->Transact(Op::EosGetObjectInfoEx, {TBody::CardStorage, parent, 0x100000});
    EXPECT_EQ(r.Code, Rc::OK);
    std::vector<std::pair<std::uint32_t, std::string>> entries;
    // The data starts with a 32-bit entry count. Each entry starts with its own length, which
    // moves `at` to the next entry, and holds the handle at +4 and a NUL-terminated name at +36.
    for (std::size_t at = 4, i = 0; i < Le32(r.Data.data()); ++i, at += Le32(r.Data.data() + at))
      entries.emplace_back(Le32(r.Data.data() + at + 4), reinterpret_cast<const char*>(r.Data.data() + at + 36));
    return entries;
  };
  using TEntries = std::vector<std::pair<std::uint32_t, std::string>>;
  // 0xFFFFFFFF as the parent asks for the root of the card.
  EXPECT_EQ(listing(0xFFFFFFFF), (TEntries{{TBody::DcimFolder, "DCIM"}}));
  EXPECT_EQ(listing(TBody::DcimFolder), (TEntries{{TBody::PictureFolder, "100CANON"}}));
  EXPECT_EQ(listing(TBody::PictureFolder), (TEntries{{handle, "IMG_0001.JPG"}}));
  // Eight bytes are a 32-bit count and one 32-bit handle, so the folder holds exactly one object.
  EXPECT_EQ(client->Transact(Op::GetObjectHandles, {0xFFFFFFFF, 0, TBody::PictureFolder}).Data.size(), 8u);

  const TResult info = client->Transact(Op::GetObjectInfo, {handle});
  ASSERT_EQ(info.Code, Rc::OK);
  EXPECT_EQ(Le32(info.Data.data()), TBody::CardStorage);
  EXPECT_EQ(Le16(info.Data.data() + 4), FormatExifJpeg);
  EXPECT_EQ(Le32(info.Data.data() + 38), TBody::PictureFolder);  // the parent
  const TResult whole = client->Transact(Op::GetObject, {handle});
  ASSERT_EQ(whole.Code, Rc::OK);
  // The ObjectInfo dataset gives the size at byte 8 and the parent at byte 38. The size must match
  // what GetObject sent.
  EXPECT_EQ(Le32(info.Data.data() + 8), whole.Data.size());
  // Reading in 1 MiB parts must give the same bytes as the single GetObject.
  EXPECT_EQ(client->Download(handle, std::uint32_t(whole.Data.size())), whole.Data);
  TImage image;
  ASSERT_TRUE(Decode(whole.Data, image));
  EXPECT_EQ(image.Width, 5184);

  const std::uint32_t shots = Server.Body().Value(Prop::AvailableShots);
  EXPECT_EQ(client->Transact(Op::DeleteObject, {handle, 0}).Code, Rc::OK);
  EXPECT_TRUE(listing(TBody::PictureFolder).empty());
  // Deleting the picture gives back exactly one available shot.
  EXPECT_EQ(Server.Body().Value(Prop::AvailableShots), shots + 1);
  // A folder cannot be deleted this way; the test expects it to be refused as a bad handle.
  EXPECT_EQ(client->Transact(Op::DeleteObject, {TBody::DcimFolder, 0}).Code, Rc::InvalidObjectHandle);
}

TEST_F(PtpIpTest, ImageFormatSetsThePictureSize) {
  auto client = Session();
  ASSERT_EQ(client->SetProperty(Prop::CaptureDestination, DestinationComputer), Rc::OK);
  TBytes format;
  // The 28 bytes are the total length, the property code, and five values. The fifth value is 2,
  // where the large format the body starts with has 0, so the picture is the small size.
  for (std::uint32_t v : {8u + 20u, std::uint32_t(Prop::ImageFormat), 1u, 0x10u, 1u, 2u, 3u}) Put32(format, v);
  ASSERT_EQ(client->Transact(Op::EosSetDevicePropValueEx, {}, &format).Code, Rc::OK);
  client->Events();
  ASSERT_EQ(client->Transact(Op::EosRemoteReleaseOn, {3, 0}).Code, Rc::OK);
  const std::optional<TRecord> request = client->WaitFor(Ev::RequestObjectTransfer);
  ASSERT_TRUE(request);
  TImage image;
  ASSERT_TRUE(Decode(client->Download(request->At(8), request->At(0x14)), image));
  // Half the sensor in each direction: 5184 / 2 = 2592 and 3456 / 2 = 1728.
  EXPECT_EQ(image.Width, 2592);
  EXPECT_EQ(image.Height, 1728);
}

TEST_F(PtpIpTest, LiveViewNeedsTheComputerOutputAndFollowsExposureZoomAndFocus) {
  auto client = Session();
  // Until EVFOutputDevice includes the computer, both frames and lens drives answer CanonNotReady.
  EXPECT_EQ(client->Transact(Op::EosGetViewFinderData, {0x00200000, 0, 0}).Code, Rc::CanonNotReady);
  EXPECT_EQ(client->Transact(Op::EosDriveLens, {1}).Code, Rc::CanonNotReady);
  ASSERT_EQ(client->SetProperty(Prop::EVFOutputDevice, OutputTft | OutputPc), Rc::OK);

  const TImage fit = Frame(*client);
  EXPECT_EQ(fit.Width, TBody::FrameWidth);
  EXPECT_EQ(fit.Height, TBody::FrameHeight);
  // Two stops more sensitivity: a brighter frame.
  ASSERT_EQ(client->SetProperty(Prop::ISOSpeed, 0x58), Rc::OK);
  const TImage brighter = Frame(*client);
  // The brighter frame's mean sample must be more than 1.3 times the first one's.
  EXPECT_GT(brighter.Mean(), fit.Mean() * 1.3);
  ASSERT_EQ(client->SetProperty(Prop::ISOSpeed, 0x48), Rc::OK);

  // Five times at the checkerboard corner: a different view of the scene.
  EXPECT_EQ(client->Transact(Op::EosZoom, {5}).Code, Rc::OK);
  EXPECT_EQ(client->Transact(Op::EosZoomPosition, {9999, 9999}).Code, Rc::OK);
  // The out-of-range point 9999, 9999 must end up at the sensor size less a tenth of it,
  // truncated: 5184 − 518 and 3456 − 345.
  EXPECT_EQ(Server.Body().ZoomPoint(), std::make_pair(5184 - 518, 3456 - 345));
  const TImage zoomed = Frame(*client);
  EXPECT_GT(Difference(zoomed, fit), 10.0);
  EXPECT_EQ(client->Transact(Op::EosZoom, {3}).Code, Rc::InvalidParameter);
  // The refused factor 3 leaves the earlier factor 5 in place.
  EXPECT_EQ(Server.Body().ZoomFactor(), 5);

  struct TStep {
    std::uint32_t Param;
    int Steps;
  } steps[] = {{1, -1}, {2, -3}, {3, -9}, {0x8001, 1}, {0x8002, 3}, {0x8003, 9}};
  for (const TStep& s : steps) {
    const int before = Server.Body().Focus();
    EXPECT_EQ(client->Transact(Op::EosDriveLens, {s.Param}).Code, Rc::OK);
    EXPECT_EQ(Server.Body().Focus(), before + s.Steps) << std::hex << s.Param;
  }
  EXPECT_EQ(client->Transact(Op::EosDriveLens, {4}).Code, Rc::InvalidParameter);
  // Five more 9-step moves would add 45. The test expects the focus to stop at 30 instead.
  for (int i = 0; i < 5; ++i) client->Transact(Op::EosDriveLens, {0x8003});
  EXPECT_EQ(Server.Body().Focus(), 30);  // the end of the lens' travel

  // The computer's live view ends with its connection.
  client.reset();
  auto next = Session();
  EXPECT_EQ(next->Transact(Op::EosGetViewFinderData, {0x00200000, 0, 0}).Code, Rc::CanonNotReady);
  EXPECT_EQ(Server.Body().Value(Prop::EVFOutputDevice), OutputTft);
}

TEST_F(PtpIpTest, BusyReleasesAreRefusedAsManyTimesAsAskedThenTheShutterWorks) {
  auto client = Session();
  // Arms the server to refuse the next two releases. The shutter count must not move until the
  // third release.
  Server.BusyReleases(2);
  EXPECT_EQ(client->Transact(Op::EosRemoteReleaseOn, {3, 0}).Code, Rc::DeviceBusy);
  EXPECT_EQ(client->Transact(Op::EosRemoteReleaseOn, {3, 0}).Code, Rc::DeviceBusy);
  EXPECT_EQ(Server.Body().Value(Prop::ShutterCounter), 0u);
  EXPECT_EQ(client->Transact(Op::EosRemoteReleaseOn, {3, 0}).Code, Rc::OK);
  EXPECT_EQ(Server.Body().Value(Prop::ShutterCounter), 1u);
  // Only after the refusals does a picture have to come, within 30 s.
  EXPECT_TRUE(Server.Body().WaitForPictures(30000));
}

TEST_F(PtpIpTest, SilentBodyAnswersNothingUntilToldToAnswerAgain) {
  auto client = Session();
  Server.SetSilent(true);
  // A 300 ms wait instead of the default 5000 keeps the test short; the result stays unanswered.
  EXPECT_FALSE(client->Transact(Op::EosKeepDeviceOn, {}, nullptr, 300).Answered);
  client.reset();
  // Not even a handshake for a new client.
  EXPECT_FALSE(TClient(Server.Port(), 0, 500).Ready);
  Server.SetSilent(false);
  auto again = Session();
  const TResult after = again->Transact(Op::EosKeepDeviceOn);
  EXPECT_TRUE(after.Answered);
  EXPECT_EQ(after.Code, Rc::OK);
}

TEST_F(PtpIpTest, TransferCutOffClosesTheConnectionAndTheBodyComesBack) {
  auto client = Session();
  client->Events();
  ASSERT_EQ(client->Transact(Op::EosRemoteReleaseOn, {3, 0}).Code, Rc::OK);
  const std::optional<TRecord> added = client->WaitFor(Ev::ObjectAddedEx);
  ASSERT_TRUE(added);
  // In ObjectAddedEx the picture's size is at byte 0x1C.
  const std::uint32_t handle = added->At(8), size = added->At(0x1C);

  Server.DropNextTransfer();
  // The part asked for is at most 1 MiB. The 3 s limit returns whatever data came before the
  // connection was cut.
  const TResult cut = client->Transact(Op::GetPartialObject, {handle, 0, 1u << 20}, nullptr, 3000);
  EXPECT_FALSE(cut.Answered);
  EXPECT_GT(cut.Data.size(), 0u);
  // Some data, but less than the smaller of the picture and the 1 MiB asked for: the transfer
  // stopped partway.
  EXPECT_LT(cut.Data.size(), std::min(size, 1u << 20));
  EXPECT_TRUE(client->ClosedWithin(3000));

  // The next connection finds the picture on the card, whole.
  client.reset();
  auto next = Session();
  const TResult whole = next->Transact(Op::GetObject, {handle});
  ASSERT_EQ(whole.Code, Rc::OK);
  EXPECT_EQ(whole.Data.size(), size);
  // What arrived before the cut must be the start of the whole picture.
  EXPECT_TRUE(std::equal(cut.Data.begin(), cut.Data.end(), whole.Data.begin()));
}

TEST_F(PtpIpTest, DroppedAndOfflineBodyRefusesThenComesBackOnTheSamePort) {
  auto client = Session();
  ASSERT_EQ(client->SetProperty(Prop::Aperture, 0x38), Rc::OK);
  Server.DropConnection();
  EXPECT_TRUE(client->ClosedWithin(3000));
  EXPECT_FALSE(Server.Connected());
  // Exactly one session is counted as ended by the dropped connection.
  EXPECT_EQ(Server.SessionsEnded(), 1);

  const int port = Server.Port();
  Server.SetOffline(true);
  const int refused = Connect(port);
  EXPECT_LT(refused, 0);
  // Connect gives −1 when refused. The check closes the socket only if it connected against
  // expectation, so no descriptor is left open.
  if (refused >= 0) ::close(refused);
  Server.SetOffline(false);
  auto back = Session();
  EXPECT_EQ(Server.Port(), port);
  EXPECT_EQ(Server.Body().Value(Prop::Aperture), 0x38u);  // the body kept its settings
}

}  // namespace
