// Sulo: the photographic booth for facial and skin imaging.
//
// One source for every program; what it drives is the program's build
// choice. SULO_SIMULATED_DEVICES: the simulated camera and a simulated board
// of its own. Otherwise the machine's serial ports for the board and the
// camera library SULO_CAMERA_LIBRARY, which the system loads from the
// program's folder ("EDSDK.dll"; empty: the library is linked in, as
// libgphoto2 is).
#include <string>

#include "app/Program.h"
#include "camera/EdsdkCalls.h"
#include "views/widgets/SanitizerDefaults.h"

int main(int argc, char** argv) {
  TProgramOptions options;
#ifndef SULO_SIMULATED_DEVICES
  options.SimulatedBoard = false;
  options.CameraLibrary = SULO_CAMERA_LIBRARY;
  // A library loaded from the program's folder must hold every call the
  // program makes, or the first missing one would end it.
  if (std::string(SULO_CAMERA_LIBRARY) == "EDSDK.dll") options.CameraCalls = EdsdkCalls();
#endif
  return RunSulo(argc, argv, options);
}
