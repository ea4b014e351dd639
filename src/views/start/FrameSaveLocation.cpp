/*
 * Builds the save-location screen in code, with fixed bounds and images. It listens for board and
 * camera connection reports from construction to destruction. The start button's state comes from
 * two flags: FScanReported becomes true on the board's report, and FFailed becomes true on any
 * failure and is never cleared. The configured save path is shown on construction. The folder
 * button replaces it and saves the configuration. The start button asks navigation for the next
 * view. Clicking the save-location text checks the port and moves the motor once the scan has
 * reported.
 */
#include "views/start/FrameSaveLocation.h"

#include "board/DeviceModule.h"
#include "camera/CameraNotice.h"
#include "configuration/Configuration.h"
#include "logging/Log.h"
#include "views/common/Dialogs.h"

namespace {
bool IsSeparator(char c) {
#ifdef _WIN32
  // Windows paths may mix both separators, so either one cuts.
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}
}  // namespace

// Each separator closes the current element, even an empty one. "/a//b/" gives "", "a", "", "b".
// The empty rest after the final '/' is dropped.
std::vector<std::string> SplitSavePath(const std::string& SavePath) {
  std::vector<std::string> elements;
  std::string current;
  for (char c : SavePath) {
    if (IsSeparator(c)) {
      elements.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) elements.push_back(current);
  return elements;
}

TFrameSaveLocation::TFrameSaveLocation(QWidget* owner) : TFrame(owner, "TFrameSaveLocation", 870, 390) {
  ImageSaveLocationText = new TImage(this);
  ImageSaveLocationText->SetName("ImageSaveLocationText");
  ImageSaveLocationText->SetBounds(192, 111, 375, 72);
  ImageSaveLocationText->Bitmap().LoadFromFile(":/images/save_location_text.svg");
  ImageSaveLocationText->OnClick = [this](TControl* s) { ImageSaveLocationTextClick(s); };

  TavImageButtonStartSulo = new TTavImageButton(this);
  TavImageButtonStartSulo->SetName("TavImageButtonStartSulo");
  TavImageButtonStartSulo->SetBounds(656, 312, 180, 51);
  TavImageButtonStartSulo->BitmapDefault().LoadFromFile(":/images/start.svg");
  TavImageButtonStartSulo->BitmapMouseOver().LoadFromFile(":/images/start_over.svg");
  TavImageButtonStartSulo->BitmapDisabled().LoadFromFile(":/images/start_disabled.svg");
  TavImageButtonStartSulo->setCursor(Qt::PointingHandCursor);
  TavImageButtonStartSulo->OnClick = [this](TControl* s) { TavImageButtonStartSuloClick(s); };

  RectangleSaveLocation = new TRectangle(this);
  RectangleSaveLocation->SetName("RectangleSaveLocation");
  RectangleSaveLocation->SetBounds(192, 216, 423, 30);
  RectangleSaveLocation->SetFillColor(Qt::white);

  // The icon and the two labels are left-aligned children of the rectangle in creation order. They
  // therefore sit left to right: icon, last path element, full path.
  ImageFolder = new TImage(RectangleSaveLocation);
  ImageFolder->SetName("ImageFolder");
  ImageFolder->SetSize(21, 30);
  ImageFolder->SetMargins(10, 0, 0, 0);
  ImageFolder->SetAlign(TAlignLayout::Left);
  ImageFolder->Bitmap().LoadFromFile(":/images/folder.svg");
  // The icon takes no pointer hits of its own.
  ImageFolder->SetHitTest(false);

  LabelSaveLocationLast = new TLabel(RectangleSaveLocation);
  LabelSaveLocationLast->SetName("LabelSaveLocationLast");
  LabelSaveLocationLast->SetSize(160, 30);
  LabelSaveLocationLast->SetMargins(5, 0, 0, 0);
  LabelSaveLocationLast->SetAlign(TAlignLayout::Left);
  LabelSaveLocationLast->SetFontColor(QColor(0x78, 0x78, 0x78));
  LabelSaveLocationLast->SetFontSize(14);
  LabelSaveLocationLast->SetBold(true);

  LabelSaveLocationFull = new TLabel(RectangleSaveLocation);
  LabelSaveLocationFull->SetName("LabelSaveLocationFull");
  LabelSaveLocationFull->SetSize(227, 30);
  LabelSaveLocationFull->SetMargins(5, 0, 0, 0);
  LabelSaveLocationFull->SetAlign(TAlignLayout::Left);
  LabelSaveLocationFull->SetFontColor(QColor(0x78, 0x78, 0x78));
  LabelSaveLocationFull->SetFontSize(12);

  TavImageButtonSelect = new TTavImageButton(this);
  TavImageButtonSelect->SetName("TavImageButtonSelect");
  TavImageButtonSelect->SetBounds(628, 216, 60, 30);
  TavImageButtonSelect->BitmapDefault().LoadFromFile(":/images/select.svg");
  TavImageButtonSelect->BitmapMouseOver().LoadFromFile(":/images/select_over.svg");
  TavImageButtonSelect->BitmapPressed().LoadFromFile(":/images/select_pressed.svg");
  TavImageButtonSelect->BitmapSelected().LoadFromFile(":/images/select_selected.svg");
  TavImageButtonSelect->setCursor(Qt::PointingHandCursor);
  TavImageButtonSelect->OnClick = [this](TControl* s) { TavImageButtonSelectClick(s); };

  ImageCameraError = new TImage(this);
  ImageCameraError->SetName("ImageCameraError");
  // Shares its bounds with ImageSuloError, so either failure picture appears in the same spot.
  ImageCameraError->SetBounds(256, 312, 321, 51);
  ImageCameraError->Bitmap().LoadFromFile(":/images/error_camera.svg");
  ImageCameraError->hide();

  LabelCameraNotice = new TLabel(this);
  LabelCameraNotice->SetName("LabelCameraNotice");
  LabelCameraNotice->SetBounds(192, 250, 640, 58);
  LabelCameraNotice->SetFontColor(QColor(0xC0, 0x39, 0x2B));
  LabelCameraNotice->SetFontSize(11);
  LabelCameraNotice->SetWordWrap(true);
  LabelCameraNotice->hide();

  ImageSuloError = new TImage(this);
  ImageSuloError->SetName("ImageSuloError");
  ImageSuloError->SetBounds(256, 312, 321, 51);
  ImageSuloError->Bitmap().LoadFromFile(":/images/error_board.svg");
  ImageSuloError->hide();

  // Both flags are still false here, so the button starts disabled.
  UpdateStartButton();

  // Without a notification centre no report ever arrives, and the start button stays disabled.
  if (TNotificationCenter::FInstance) TNotificationCenter::FInstance->Add<IConnectionListener>(this);
  // With no configuration an empty path is shown, which leaves both labels blank.
  SetSaveLocation(TConfiguration::FInstance ? TConfiguration::FInstance->General().SaveLocation : std::string());
}

TFrameSaveLocation::~TFrameSaveLocation() {
  // Unregisters so the centre no longer reports to this view once it is gone.
  if (TNotificationCenter::FInstance) TNotificationCenter::FInstance->Remove<IConnectionListener>(this);
}

void TFrameSaveLocation::UpdateStartButton() { TavImageButtonStartSulo->setEnabled(FScanReported && !FFailed); }

// Any report, true or false, ends the wait for the scan. A false report also sets the failure,
// which nothing resets.
void TFrameSaveLocation::SuloIsConnect(bool IsConnect) {
  Trace(std::string("SuloIsConnect : ") + (IsConnect ? "True" : "False"));
  FScanReported = true;
  if (!IsConnect) {
    FFailed = true;
    ImageSuloError->show();
  }
  UpdateStartButton();
}

void TFrameSaveLocation::CameraIsConnect(bool IsConnect) {
  Trace(std::string("CameraIsConnect : ") + (IsConnect ? "True" : "False"));
  if (IsConnect) return;  // may run on the camera's worker thread: no control is touched
  // Failure is recorded even before the board scan reports. The button stays disabled either way.
  FFailed = true;
  ImageCameraError->show();
  const std::string notice = CameraNotice();
  // The notice may be empty. The label then stays hidden and only the failure picture shows.
  if (!notice.empty()) {
    Trace("Camera notice : " + notice);
    LabelCameraNotice->SetText(QString::fromStdString(notice));
    LabelCameraNotice->show();
  }
  UpdateStartButton();
}

void TFrameSaveLocation::SetSaveLocation(const std::string& SavePath) {
  const std::vector<std::string> elements = SplitSavePath(SavePath);
  // Shows the last element: "D:/Pictures/Kim" and "D:/Pictures/Kim/" both give "Kim". An empty
  // path gives an empty label.
  const std::string last = elements.empty() ? std::string() : elements.back();
  Trace("splitted Last : " + last);
  LabelSaveLocationLast->SetText(QString::fromStdString(last));
  LabelSaveLocationFull->SetText(QString::fromStdString(SavePath));
}

void TFrameSaveLocation::TavImageButtonSelectClick(TControl*) {
  // The chooser opens at a start folder derived from the configured location. A cancelled dialog
  // returns no value and changes nothing.
  const std::optional<std::string> folder = Dialogs().SelectDirectory(
      "Select save location",
      FolderDialogStart(TConfiguration::FInstance ? TConfiguration::FInstance->General().SaveLocation : std::string()));
  if (!folder) return;
  SetSaveLocation(*folder);
  // The labels change even without a configuration, but the choice is then kept only on screen.
  if (TConfiguration::FInstance) {
    TConfiguration::FInstance->General().SaveLocation = *folder;
    TConfiguration::FInstance->Save();
  }
}

void TFrameSaveLocation::TavImageButtonStartSuloClick(TControl*) {
  // Navigation listeners receive the view name, the layout name and the number exactly as given.
  Notify<IViewNavigation>(&IViewNavigation::ShowView, "TFrameTabMenu", "LayoutContent", 2);
}

void TFrameSaveLocation::ImageSaveLocationTextClick(TControl*) {
  // While the board scan runs, the scan alone may use the port.
  if (!FScanReported) {
    Trace("Service check ignored: board scan still running");
    return;
  }
  // A message appears in both cases. The motor is moved only when the port reports connected.
  if (!TCommandCenter::IsComportConnected()) {
    Dialogs().ShowMessage("Comport not Connected");
    return;
  }
  Dialogs().ShowMessage("Comport Connected");
  TCommandCenter::MoveMotor();
}
