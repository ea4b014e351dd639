#include "camera/SdkLibrary.h"

// No camera library is loaded at run time outside Windows: the camera
// implementation is linked into the program.
std::vector<TLibraryProblem> LibraryProblems(const std::string&, const std::string&, const std::vector<std::string>&) {
  return {};
}
