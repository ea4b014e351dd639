// The controller over the libgphoto2 adapter, driving the simulated EOS body
// over PTP/IP through the real library: one body process per test, named in
// the configuration's [Camera] Port as a booth names its camera. The test
// thread is the UI thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "camera/Canon.h"
#include "camera/gphoto2/PtpIpCameraProcess.h"
#include "configuration/Configuration.h"
#include "notification/Interfaces.h"
#include "support/TempDir.h"

class TGPhotoListener : public IConnectionListener, public ICanon, public IDeviceShutdown {
 public:
  void SuloIsConnect(bool) override {}
  void CameraIsConnect(bool IsConnect) override { Connects.push_back(IsConnect); }
  void OnOpen() override { ++Opens; }
  void Shutdown() override { ++Shutdowns; }
  std::vector<bool> Connects;
  int Opens = 0;
  int Shutdowns = 0;
};

class TGPhotoFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // libgphoto2 keeps its settings (the capture target) under HOME.
    static TTempDir home;
    setenv("HOME", home.Path().c_str(), 1);
  }

  void SetUp() override {
    FBody = std::make_unique<TPtpIpCameraProcess>(SULO_PTPIP_CAMERA);
    UsePort(FBody->Url());
    TNotificationCenter::FInstance = &FCenter;
    FCenter.Add<IConnectionListener>(&FListener);
    FCenter.Add<ICanon>(&FListener);
    FCenter.Add<IDeviceShutdown>(&FListener);
    FGlobal = std::make_unique<TGlobal>(FDispatcher);
  }

  void TearDown() override {
    if (FGlobal) {
      Canon().SetOnLiveView(nullptr);
      Canon().SetShutdownGrace(std::chrono::milliseconds(200));
    }
    FGlobal.reset();
    FDispatcher.ProcessPending();
    FCenter.Remove<IConnectionListener>(&FListener);
    FCenter.Remove<ICanon>(&FListener);
    FCenter.Remove<IDeviceShutdown>(&FListener);
    TNotificationCenter::FInstance = nullptr;
    delete TConfiguration::FInstance;
    TConfiguration::FInstance = nullptr;
    FBody.reset();
  }

  // The configuration names the camera's port, as the booth's file does.
  void UsePort(const std::string& port) {
    const std::string file = (FDir.Path() / "sulo.configuration").string();
    std::ofstream(file) << "[Camera]\nPort=" << port << "\n";
    delete TConfiguration::FInstance;
    TConfiguration::FInstance = new TConfiguration(file);
    TConfiguration::FInstance->Load();
  }

  TCanon& Canon() { return FGlobal->Canon(); }

  bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      FDispatcher.WaitAndProcess(5);
    }
    return true;
  }

  bool WaitIdle() {
    if (!WaitFor([&] { return Canon().QueueCount() == 0; })) return false;
    WaitFor([] { return false; }, 150);
    return true;
  }

  void InitializeAndOpen() {
    Canon().Initialize();
    ASSERT_TRUE(Canon().Initialized());
    Canon().Open();
    ASSERT_TRUE(WaitFor([&] { return FListener.Opens == 1; }));
  }

  TTempDir FDir;
  std::unique_ptr<TPtpIpCameraProcess> FBody;
  TManualDispatcher FDispatcher;
  TNotificationCenter FCenter;
  TGPhotoListener FListener;
  std::unique_ptr<TGlobal> FGlobal;
};
