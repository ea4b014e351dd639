// Live view through the libgphoto2 build against the simulated EOS body over
// PTP/IP (sulo_ptpip_camera, one body for the whole run):
//  - the floor: libgphoto2's own preview loop, gp_camera_capture_preview in a
//    tight loop on this thread for 10 s, its frames per second and processor
//    time per frame;
//  - Sulo: the shooting view showing the controller's live view over the
//    adapter for 10 s, as sulo_gphoto2 runs it (the port from the
//    configuration's [Camera] Port), the frames the body served per second,
//    the process's processor time per frame and the UI thread's share of a
//    core.
// Sulo's rate is reported against min(the library's rate, 20 frames/s), the
// camera worker's ceiling.
#include <benchmark/benchmark.h>
#include <gphoto2/gphoto2.h>
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "camera/Canon.h"
#include "camera/gphoto2/PtpIpCameraProcess.h"
#include "configuration/Configuration.h"
#include "configuration/DeviceProperties.h"
#include "notification/Dispatcher.h"
#include "notification/Interfaces.h"
#include "notification/NotificationCenter.h"
#include "views/shooting/FrameSulo.h"
#include "views/widgets/StdCtrls.h"

namespace {

constexpr double Seconds = 10.0;
constexpr double WorkerCeiling = 20.0;

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TPtpIpCameraProcess& Body() {
  static TPtpIpCameraProcess body(SULO_PTPIP_CAMERA);
  return body;
}

struct TLoopFigures {
  double Fps = 0, CpuMsPerFrame = 0;
};

// libgphoto2's own loop: the driver's generic PTP/IP camera at the body's port.
TLoopFigures LibraryLoop(const std::string& port) {
  GPContext* context = gp_context_new();
  CameraAbilitiesList* abilities = nullptr;
  GPPortInfoList* ports = nullptr;
  gp_abilities_list_new(&abilities);
  gp_abilities_list_load(abilities, context);
  gp_port_info_list_new(&ports);
  gp_port_info_list_load(ports);
  CameraAbilities a;
  gp_abilities_list_get_abilities(abilities, gp_abilities_list_lookup_model(abilities, "PTP/IP Camera"), &a);
  GPPortInfo info;
  gp_port_info_list_get_info(ports, gp_port_info_list_lookup_path(ports, port.c_str()), &info);
  Camera* camera = nullptr;
  gp_camera_new(&camera);
  gp_camera_set_abilities(camera, a);
  gp_camera_set_port_info(camera, info);
  TLoopFigures figures;
  if (gp_camera_init(camera, context) >= GP_OK) {
    CameraFile* file = nullptr;
    gp_file_new(&file);
    // Past the start ("not ready" at first is normal).
    for (int i = 0; i < 20; ++i) gp_camera_capture_preview(camera, file, context);
    long frames = 0;
    const double cpu0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(Seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (gp_camera_capture_preview(camera, file, context) >= GP_OK) ++frames;
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.Fps = static_cast<double>(frames) / took;
    if (frames) figures.CpuMsPerFrame = (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0) * 1000.0 / frames;
    gp_file_unref(file);
    gp_camera_exit(camera, context);
  }
  gp_camera_unref(camera);
  gp_port_info_list_free(ports);
  gp_abilities_list_free(abilities);
  gp_context_unref(context);
  return figures;
}

class TOpenListener : public ICanon {
 public:
  void OnOpen() override { ++Opens; }
  int Opens = 0;
};

void BM_GPhotoLiveView(benchmark::State& state) {
  TPtpIpCameraProcess& body = Body();
  const std::string folder = std::string(getenv("HOME")) + "/";
  const std::string file = folder + "sulo-bench-gphoto2.configuration";
  std::ofstream(file) << "[Camera]\nPort=" << body.Url() << "\n";
  TManualDispatcher dispatcher;
  TNotificationCenter center;
  TNotificationCenter::FInstance = &center;
  TDeviceProperties tables;
  TDeviceProperties::FInstance = &tables;
  TConfiguration configuration(file);
  configuration.Load();
  TConfiguration::FInstance = &configuration;
  TOpenListener listener;
  center.Add<ICanon>(&listener);
  TLoopFigures library;
  double shown = 0, cpuPerFrame = 0, ui = 0;
  for (auto _ : state) {
    library = LibraryLoop(body.Url());

    TGlobal global(dispatcher);
    TGlobal::FInstance = &global;
    TCanon& canon = global.Canon();
    canon.Initialize();
    canon.Open();
    auto pump = [&] {
      dispatcher.WaitAndProcess(5);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    };
    auto run = [&](double seconds) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
      while (std::chrono::steady_clock::now() < end) pump();
    };
    while (listener.Opens == 0) pump();
    {
      TControl window;
      window.SetSize(1086, 644);
      auto* view = new TFrameSulo(&window);
      view->SetAlign(TAlignLayout::Client);
      window.show();
      view->SubMenuChanged(TTakePictureMode::Sulo);
      run(2.0);  // past the start
      const long first = std::stol(body.Control("frames"));
      const double ui0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      const double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
      const auto start = std::chrono::steady_clock::now();
      run(Seconds);
      const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const long frames = std::stol(body.Control("frames")) - first;
      shown = static_cast<double>(frames) / took;
      ui = (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - ui0) / took;
      if (frames > 0) cpuPerFrame = (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0) * 1000.0 / frames;
    }
    canon.SetShutdownGrace(std::chrono::milliseconds(200));
    canon.Close();
    canon.Finalize();
    dispatcher.ProcessPending();
    TGlobal::FInstance = nullptr;
  }
  const double floor = std::min(library.Fps, WorkerCeiling);
  state.counters["library_fps"] = library.Fps;
  state.counters["library_cpu_ms_per_frame"] = library.CpuMsPerFrame;
  state.counters["sulo_fps"] = shown;
  state.counters["sulo_cpu_ms_per_frame"] = cpuPerFrame;
  state.counters["sulo_of_floor"] = floor > 0 ? shown / floor : 0;
  state.counters["ui_cpu_of_core"] = ui;
  center.Remove<ICanon>(&listener);
  TConfiguration::FInstance = nullptr;
  TDeviceProperties::FInstance = nullptr;
  TNotificationCenter::FInstance = nullptr;
}
BENCHMARK(BM_GPhotoLiveView)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // libgphoto2 keeps its settings under HOME: a folder of the run's own.
  char home[] = "/tmp/sulo-bench-gphoto2-XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("HOME", home, 1);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
