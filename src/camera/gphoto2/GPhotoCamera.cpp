/*
 * Drives one libgphoto2 camera at a time. TCameraSession owns a context and at most one opened
 * Camera. Find locates a camera, by USB autodetection or by a TCP connect to a PTP/IP port, and
 * Open builds it from the process-wide driver and port lists. Get, Set, Preview, Trigger and Poll
 * return GP_ERROR_BAD_PARAMETERS until Open succeeds. Failing library results pass through Fail,
 * which records the message in FLastError.
 */
#include "camera/gphoto2/GPhotoCamera.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <gphoto2/gphoto2.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "logging/Log.h"

namespace GPhoto {
namespace {


// Frees the widget tree when it goes out of scope, so every early return in Get and Set releases
// it.
struct TWidget {
  CameraWidget* W = nullptr;
  ~TWidget() {
    if (W) gp_widget_free(W);
  }
};

struct TFile {
  // Stays null if gp_file_new fails, and the destructor then does nothing.
  CameraFile* F = nullptr;
  TFile() { gp_file_new(&F); }
  ~TFile() {
    if (F) gp_file_unref(F);
  }
};

// libgphoto2 2.5.30 closes descriptor 0 whenever it disconnects a PTP/IP
// camera: its disconnect also closes the descriptor of a picture channel
// that only Fuji bodies open, which is 0 for every other body. The first
// time that takes the program's standard input, which it never reads; after
// that, whatever the process opened next would be lost (a board's serial
// port, a socket). So descriptor 0 is taken again at once, by /dev/null,
// each time the library may have disconnected. A descriptor another thread
// opens in the instant between the two is left alone (it is not ours).
void KeepDescriptorZero() {
  // F_GETFD fails with EBADF only for a closed descriptor. An open descriptor 0, or any other
  // error, returns at once.
  if (fcntl(0, F_GETFD) != -1 || errno != EBADF) return;
  // open takes the lowest free descriptor, so it lands on 0 when 0 is free.
  const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  // Above 0 means something else took 0 first, and this copy is not needed. A result of 0 is kept
  // open.
  if (fd > 0) close(fd);
}

// Rounds halves away from zero: 2.5 gives "3", and -0.4 gives "0".
std::string NumberText(float value) { return std::to_string(static_cast<long>(std::lround(value))); }

}  // namespace

// True only for the listed I/O, timeout, USB and model-not-found codes. Every other result, GP_OK
// included, gives false.
bool CameraGone(int result) {
  switch (result) {
    case GP_ERROR_IO:
    case GP_ERROR_TIMEOUT:
    case GP_ERROR_IO_READ:
    case GP_ERROR_IO_WRITE:
    case GP_ERROR_IO_UPDATE:
    case GP_ERROR_IO_USB_CLEAR_HALT:
    case GP_ERROR_IO_USB_FIND:
    case GP_ERROR_MODEL_NOT_FOUND:
      return true;
    default:
      return false;
  }
}

TCameraSession::TCameraSession() { FContext = gp_context_new(); }

TCameraSession::~TCameraSession() {
  // Closed first, because the camera's exit uses the context.
  Close();
  if (FContext) gp_context_unref(FContext);
}

int TCameraSession::Fail(const char* call, int result) {
  // Only failures overwrite FLastError. The result is returned unchanged, so callers can return
  // Fail(...) directly.
  if (result < GP_OK) {
    FLastError = std::string(call) + ": " + std::to_string(result) + " " + gp_result_as_string(result);
    Trace("gphoto2: " + FLastError);
  }
  return result;
}

namespace {
// The drivers' and ports' lists, read once for the process (reading them
// loads every driver the library has) and used on the worker only.
CameraAbilitiesList* FAbilities = nullptr;
GPPortInfoList* FPorts = nullptr;
}  // namespace

// Loads each list only while it is still null. On failure the partial list is freed and the global
// stays null, so a later call tries again.
int TCameraSession::Lists() {
  if (!FAbilities) {
    CameraAbilitiesList* abilities = nullptr;
    gp_abilities_list_new(&abilities);
    if (int r = gp_abilities_list_load(abilities, FContext); r < GP_OK) {
      gp_abilities_list_free(abilities);
      return Fail("gp_abilities_list_load", r);
    }
    FAbilities = abilities;
  }
  if (!FPorts) {
    GPPortInfoList* ports = nullptr;
    gp_port_info_list_new(&ports);
    if (int r = gp_port_info_list_load(ports); r < GP_OK) {
      gp_port_info_list_free(ports);
      return Fail("gp_port_info_list_load", r);
    }
    FPorts = ports;
  }
  return GP_OK;
}

bool NetworkCameraAnswers(const std::string& port, int timeoutMs) {
  if (!IsNetworkPort(port)) return false;
  // "ptpip:HOST" or "ptpip:HOST:PORT"; the PTP/IP port by default.
  std::string host = port.substr(6), service = "15740";
  if (const auto colon = host.rfind(':'); colon != std::string::npos && host.find(':') == colon) {
    service = host.substr(colon + 1);
    host.resize(colon);
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses) != 0) return false;
  bool answers = false;
  // Each resolved address is tried until one accepts.
  for (addrinfo* ai = addresses; ai && !answers; ai = ai->ai_next) {
    // Non-blocking, so connect returns EINPROGRESS instead of waiting for the system's own
    // timeout. poll then bounds each address to timeoutMs.
    const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) {
      answers = true;
    } else if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int error = 0;
      socklen_t length = sizeof error;
      // A refused connection also becomes writable, so only a zero SO_ERROR counts as an answer.
      answers = poll(&p, 1, timeoutMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
                error == 0;
    }
    // Closed at once: only whether something accepted matters.
    close(fd);
  }
  freeaddrinfo(addresses);
  return answers;
}

int TCameraSession::Find(const std::string& port, TFoundCamera& found) {
  if (IsNetworkPort(port)) {
    found = {NetworkModel, port};
    // An already opened camera on this port counts as found without a fresh connect.
    if (FCamera && FOpen.Port == port) return GP_OK;
    if (NetworkCameraAnswers(port, NetworkProbeMs)) return GP_OK;
    FLastError = "nothing answers on " + port;
    Trace("gphoto2: " + FLastError);
    return GP_ERROR_MODEL_NOT_FOUND;
  }
  // An empty port, or the open camera's own port, returns the open camera without autodetection.
  if (FCamera && (port.empty() || FOpen.Port == port)) {
    found = FOpen;
    return GP_OK;
  }
  CameraList* list = nullptr;
  gp_list_new(&list);
  int r = gp_camera_autodetect(list, FContext);
  if (r < GP_OK) {
    gp_list_free(list);
    return Fail("gp_camera_autodetect", r);
  }
  // Stays not-found unless an entry matches. With no port given, the first real entry wins.
  r = GP_ERROR_MODEL_NOT_FOUND;
  for (int i = 0; i < gp_list_count(list); ++i) {
    const char* model = nullptr;
    const char* path = nullptr;
    gp_list_get_name(list, i, &model);
    gp_list_get_value(list, i, &path);
    if (!model || !path) continue;
    // The generic "usb:" entry stands for no camera in particular.
    if (std::strcmp(path, "usb:") == 0) continue;
    if (!port.empty() && port != path) continue;
    found = {model, path};
    r = GP_OK;
    break;
  }
  gp_list_free(list);
  if (r < GP_OK) {
    FLastError = port.empty() ? "no camera detected" : "no camera detected on " + port;
    Trace("gphoto2: " + FLastError);
  }
  return r;
}

int TCameraSession::Open(const TFoundCamera& camera) {
  // The same camera already open is kept. Any other open camera is closed, since a session holds
  // one.
  if (FCamera && FOpen.Port == camera.Port && FOpen.Model == camera.Model) return GP_OK;
  Close();
  if (int r = Lists(); r < GP_OK) return r;
  const int model = gp_abilities_list_lookup_model(FAbilities, camera.Model.c_str());
  if (model < GP_OK) return Fail("gp_abilities_list_lookup_model", model);
  CameraAbilities abilities;
  gp_abilities_list_get_abilities(FAbilities, model, &abilities);
  const int path = gp_port_info_list_lookup_path(FPorts, camera.Port.c_str());
  if (path < GP_OK) return Fail("gp_port_info_list_lookup_path", path);
  GPPortInfo info;
  gp_port_info_list_get_info(FPorts, path, &info);

  Camera* opened = nullptr;
  gp_camera_new(&opened);
  gp_camera_set_abilities(opened, abilities);
  gp_camera_set_port_info(opened, info);
  const int r = gp_camera_init(opened, FContext);
  if (r < GP_OK) {
    gp_camera_unref(opened);
    // A failed init may have disconnected a PTP/IP camera, so descriptor 0 is restored here too.
    KeepDescriptorZero();
    return Fail("gp_camera_init", r);
  }
  // Set only after a successful init, so a failed Open leaves the session closed.
  FCamera = opened;
  FOpen = camera;
  Trace("gphoto2: opened " + camera.Model + " on " + camera.Port);
  return GP_OK;
}

void TCameraSession::Close() {
  if (!FCamera) return;
  gp_camera_exit(FCamera, FContext);
  gp_camera_unref(FCamera);
  // Done after exit and unref, which are what disconnect.
  KeepDescriptorZero();
  FCamera = nullptr;
  // Cleared so that Find cannot report the closed camera as open.
  FOpen = {};
}

int TCameraSession::Get(const char* name, TWidgetValue& value) {
  if (!FCamera) return GP_ERROR_BAD_PARAMETERS;
  TWidget widget;
  if (int r = gp_camera_get_single_config(FCamera, name, &widget.W, FContext); r < GP_OK)
    return Fail("gp_camera_get_single_config", r);
  CameraWidgetType type;
  gp_widget_get_type(widget.W, &type);
  // Cleared only after the widget was fetched. An unsupported type still returns with the value
  // emptied.
  value = {};
  switch (type) {
    case GP_WIDGET_TEXT:
    case GP_WIDGET_RADIO:
    case GP_WIDGET_MENU: {
      const char* text = nullptr;
      gp_widget_get_value(widget.W, &text);
      value.Value = text ? text : "";
      break;
    }
    case GP_WIDGET_RANGE: {
      float number = 0;
      gp_widget_get_value(widget.W, &number);
      // A range becomes whole-number text: 1.6 reads as "2".
      value.Value = NumberText(number);
      break;
    }
    case GP_WIDGET_TOGGLE:
    // Toggles and dates are both read as an int and given as decimal text.
    case GP_WIDGET_DATE: {
      int number = 0;
      gp_widget_get_value(widget.W, &number);
      value.Value = std::to_string(number);
      break;
    }
    default:
      return GP_ERROR_NOT_SUPPORTED;
  }
  if (type == GP_WIDGET_RADIO || type == GP_WIDGET_MENU) {
    for (int i = 0; i < gp_widget_count_choices(widget.W); ++i) {
      const char* choice = nullptr;
      // Choices that fail or are null are skipped, so a position in Choices need not match the
      // library's choice index.
      if (gp_widget_get_choice(widget.W, i, &choice) == GP_OK && choice) value.Choices.emplace_back(choice);
    }
  }
  return GP_OK;
}

int TCameraSession::Set(const char* name, const std::string& value) {
  if (!FCamera) return GP_ERROR_BAD_PARAMETERS;
  TWidget widget;
  if (int r = gp_camera_get_single_config(FCamera, name, &widget.W, FContext); r < GP_OK)
    return Fail("gp_camera_get_single_config", r);
  CameraWidgetType type;
  gp_widget_get_type(widget.W, &type);
  int r = GP_OK;
  switch (type) {
    case GP_WIDGET_TEXT:
    case GP_WIDGET_RADIO:
    case GP_WIDGET_MENU:
      r = gp_widget_set_value(widget.W, value.c_str());
      break;
    case GP_WIDGET_RANGE: {
      // Text that does not parse gives 0, and 0 is sent. A date widget is refused as not
      // supported.
      const float number = std::strtof(value.c_str(), nullptr);
      r = gp_widget_set_value(widget.W, &number);
      break;
    }
    case GP_WIDGET_TOGGLE: {
      const int number = std::atoi(value.c_str());
      r = gp_widget_set_value(widget.W, &number);
      break;
    }
    default:
      return GP_ERROR_NOT_SUPPORTED;
  }
  if (r < GP_OK) return Fail("gp_widget_set_value", r);
  // Writes the changed widget back to the camera. On success Fail returns GP_OK unchanged.
  return Fail("gp_camera_set_single_config", gp_camera_set_single_config(FCamera, name, widget.W, FContext));
}

int TCameraSession::Preview(std::vector<std::uint8_t>& frame) {
  if (!FCamera) return GP_ERROR_BAD_PARAMETERS;
  TFile file;
  const int r = gp_camera_capture_preview(FCamera, file.F, FContext);
  if (r < GP_OK) return Fail("gp_camera_capture_preview", r);
  const char* data = nullptr;
  unsigned long size = 0;
  gp_file_get_data_and_size(file.F, &data, &size);
  // Copied out before the TFile releases the library's buffer at the end of scope.
  frame.assign(reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + size);
  return GP_OK;
}

int TCameraSession::Trigger() {
  if (!FCamera) return GP_ERROR_BAD_PARAMETERS;
  return Fail("gp_camera_trigger_capture", gp_camera_trigger_capture(FCamera, FContext));
}

// Appends to `files` without clearing it. The first wait takes up to timeoutMs.
int TCameraSession::Poll(int timeoutMs, bool fetch, std::vector<TNewFile>& files) {
  if (!FCamera) return GP_ERROR_BAD_PARAMETERS;
  for (;;) {
    CameraEventType type = GP_EVENT_UNKNOWN;
    void* data = nullptr;
    const int r = gp_camera_wait_for_event(FCamera, timeoutMs, &type, &data, FContext);
    if (r < GP_OK) {
      // The event's data is freed on failure as well.
      free(data);
      return Fail("gp_camera_wait_for_event", r);
    }
    if (type == GP_EVENT_FILE_ADDED && data) {
      const auto* path = static_cast<const CameraFilePath*>(data);
      TNewFile file{path->folder, path->name, nullptr};
      if (fetch) {
        // A picture for the computer is in the library's cache by now (it
        // was brought over while the event was read): taken from there at
        // once, before a later picture or the camera's end lets it go.
        TFile got;
        const int g =
            gp_camera_file_get(FCamera, path->folder, path->name, GP_FILE_TYPE_NORMAL, got.F, FContext);
        // Freed only after the get, because folder and name point into it. Nulling `data` keeps
        // the later free harmless.
        free(data);
        if (g < GP_OK) return Fail("gp_camera_file_get", g);
        const char* bytes = nullptr;
        unsigned long size = 0;
        gp_file_get_data_and_size(got.F, &bytes, &size);
        const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
        file.Bytes = std::make_shared<const std::vector<std::uint8_t>>(begin, begin + size);
        data = nullptr;
      }
      files.push_back(std::move(file));
    }
    free(data);
    // Only a timeout event ends the loop with success. After the first event the waits take no
    // time, so a timeout means the queue is empty.
    if (type == GP_EVENT_TIMEOUT) return GP_OK;
    // What else came is drained without waiting again.
    timeoutMs = 0;
  }
}

}  // namespace GPhoto
