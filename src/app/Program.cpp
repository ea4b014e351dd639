/*
 * Sets up and tears down the process-wide objects around the message loop. The constructor picks
 * the configuration and log files, opens the trace log and creates the singletons. Start takes the
 * single-instance lock, checks the camera library before any SDK call, and only then builds the
 * board module and the main window. The destructor frees everything in reverse, main window first,
 * and closes the log last so every step's trace is still written. RunSulo binds these to the
 * application and its dispatcher.
 */
#include "app/Program.h"

#include <filesystem>

#include "app/ErrorReport.h"
#include "app/MainForm.h"
#include "app/QtDispatcher.h"
#include "app/SdkLibraryNotice.h"
#include "app/SimulatedBoard.h"
#include "board/DeviceModule.h"
#include "board/PortDirectory.h"
#include "camera/Canon.h"
#include "camera/SdkLibrary.h"
#include "configuration/Configuration.h"
#include "configuration/DeviceProperties.h"
#include "configuration/FileLocations.h"
#include "logging/Log.h"
#include "notification/NotificationCenter.h"
#include "platform/Files.h"
#include "platform/SingleInstance.h"
#include "platform/UserFolders.h"
#include "views/common/Dialogs.h"

// Only the last extension is replaced, so "a/b.ini" gives "a/b.log", and a name without an
// extension gets ".log" appended.
std::string LogFileName(const std::string& configurationFile) {
  return std::filesystem::path(configurationFile).replace_extension(".log").string();
}

TProgram::TProgram(IDispatcher& dispatcher, TProgramOptions options) : FDispatcher(dispatcher), FOptions(std::move(options)) {
  TFileLocations files;
  // With no file given, PrepareFileLocations chooses both files and may report problems; otherwise
  // the log goes beside the given configuration.
  if (FOptions.ConfigurationFile.empty()) {
    files = PrepareFileLocations(ExecutablePath(), UserFolders());
  } else {
    files.ConfigurationFile = FOptions.ConfigurationFile;
    files.LogFile = LogFileName(FOptions.ConfigurationFile);
  }
  const std::string configuration = files.ConfigurationFile;
  TLog::SetThreadName("ui");
  TLog::Instance().Open(files.LogFile);
  Trace("Sulo start");
  Trace("Configuration file : " + files.ConfigurationFile);
  Trace("Log file : " + files.LogFile);
  // Problems found while choosing the locations can be traced only now that the log is open.
  for (const std::string& problem : files.Problems) Trace(problem);
  // The destructor frees these singletons in the reverse of this order.
  TNotificationCenter::FInstance = new TNotificationCenter();
  TDeviceProperties::FInstance = new TDeviceProperties();
  TGlobal::FInstance = new TGlobal(FDispatcher);
  TConfiguration::FInstance = new TConfiguration(configuration);
}

bool TProgram::Start() {
  FLock = std::make_unique<TSingleInstanceLock>(FOptions.LockName);
  // FExitCode stays 0 on this refusal, so RunSulo returns 0.
  if (!FLock->Acquired()) {
    Trace("Another instance is running");
    Dialogs().ShowError("Sulo", "Sulo 가 이미 실행 중입니다.");
    return false;
  }
  // Before the first SDK call, which would end the process if the system
  // cannot load the library or finds no such call in it.
  if (!FOptions.CameraLibrary.empty()) {
    const std::string folder = Utf8FromPath(PathFromUtf8(ExecutablePath()).parent_path());
    const std::vector<TLibraryProblem> problems = LibraryProblems(folder, FOptions.CameraLibrary, FOptions.CameraCalls);
    if (!problems.empty()) {
      // Collects each problem's file followed by its missing calls, space-separated, for the
      // trace; a file f missing calls A and B adds " f A B".
      std::string files;
      for (const TLibraryProblem& problem : problems) {
        files += " " + problem.File;
        for (const std::string& call : problem.Calls) files += " " + call;
      }
      Trace("Camera library " + FOptions.CameraLibrary + " cannot be used, because of:" + files);
      Dialogs().ShowError("Sulo", SdkLibraryNotice(problems, folder));
      FExitCode = 1;
      return false;
    }
  }
  std::shared_ptr<const IPortDirectory> ports = FOptions.Ports;
  // Ports supplied by the caller take precedence over SimulatedBoard; with neither, null ports go
  // to the board module as they are.
  if (!ports && FOptions.SimulatedBoard) {
    FSimBoard = std::make_unique<TSimulatedBoard>(FOptions.SimulatedBoardSilent);
    ports = FSimBoard->Ports();
  }
  DeviceModule = new TDeviceModule(FDispatcher, ports);
  MainForm = new TMainForm();
  MainForm->show();
  return true;
}

TProgram::~TProgram() {
  delete MainForm;  // hosted views first, then the camera's Close and Finalize
  MainForm = nullptr;
  // Freed before FSimBoard, whose ports it was given.
  delete DeviceModule;
  DeviceModule = nullptr;
  FSimBoard.reset();
  FLock.reset();
  delete TConfiguration::FInstance;
  TConfiguration::FInstance = nullptr;
  delete TGlobal::FInstance;
  TGlobal::FInstance = nullptr;
  delete TDeviceProperties::FInstance;
  TDeviceProperties::FInstance = nullptr;
  delete TNotificationCenter::FInstance;
  TNotificationCenter::FInstance = nullptr;
  // Traced before Close so the end is still written to the log.
  Trace("Sulo end");
  TLog::Instance().Close();
}

int RunSulo(int argc, char** argv, const TProgramOptions& options) {
  TApplication application(argc, argv);
  TQtDispatcher dispatcher;
  TProgram program(dispatcher, options);
  // On refusal the loop never runs, and program's destructor still frees what the constructor
  // made.
  if (!program.Start()) return program.ExitCode();
  return application.exec();
}
