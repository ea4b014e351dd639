// The program's process-wide objects and its main block.
//
// TProgram makes the module objects in this order: the trace log, the event
// bus, the option tables, the application-global object with the camera
// controller, the empty configuration store. Start then checks the
// single-instance lock and makes the board module and the main window. The
// destructor frees everything in the reverse order: main window (hosted views,
// camera shutdown), board module, lock, then configuration store, camera
// controller, option tables, event bus, trace log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "notification/Dispatcher.h"

class TSingleInstanceLock;
class TSimulatedBoard;
class IPortDirectory;

struct TProgramOptions {
  // The configuration file, with the log beside it; empty: the program's own
  // (beside the executable when its folder is writable, else the user's).
  std::string ConfigurationFile;
  // The name of the single-instance lock.
  std::string LockName = "Sulo";
  // Whether the program brings its own simulated controller board and lists
  // only that board's port (the default on builds with the simulated camera;
  // see app/SimulatedBoard.h for Windows).
  bool SimulatedBoard = true;
  // How the simulated board answers the probe (0: acknowledges, 1: silent).
  bool SimulatedBoardSilent = false;
  // The ports the board module scans, when the caller brings the board (a
  // test's own simulated board); null: as SimulatedBoard says.
  std::shared_ptr<const IPortDirectory> Ports;
  // The camera SDK's library that the system loads from the program's folder
  // at the first SDK call ("EDSDK.dll" on the maker's SDK); empty: none (the
  // simulated camera is linked in).
  std::string CameraLibrary;
  // The calls the program makes into CameraLibrary, each looked up in it
  // before the first.
  std::vector<std::string> CameraCalls;
};

class TProgram {
 public:
  TProgram(IDispatcher& dispatcher, TProgramOptions options);
  ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  // The main block up to the message loop: the single-instance check, the
  // camera library's check, then the board module and the main window
  // (shown). False when another instance runs or the camera library does not
  // load: the refusal, or which files are to blame, was shown to the operator
  // and no window was made.
  bool Start();
  // What the process returns when Start refused: 0 for another instance
  // running, 1 for a camera library that does not load.
  int ExitCode() const { return FExitCode; }

 private:
  IDispatcher& FDispatcher;
  TProgramOptions FOptions;
  std::unique_ptr<TSingleInstanceLock> FLock;
  std::unique_ptr<TSimulatedBoard> FSimBoard;
  int FExitCode = 0;
};

// The configuration file of a run and the trace log beside it.
std::string LogFileName(const std::string& configurationFile);

// The whole program: application, dispatcher, objects, message loop, with
// the devices `options` names (each program's main says which it drives).
int RunSulo(int argc, char** argv, const TProgramOptions& options);
