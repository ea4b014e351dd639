// What the library behind the SDK calls wants the operator to know about a
// camera it cannot reach, beyond the calls' error codes: which program holds
// the camera and how to free it, or that no camera was found at all. The
// library sets it (any thread); the screens read it when the camera is
// missing or gone. Empty: nothing to say. The simulated camera and the
// maker's SDK never set it.
#pragma once

#include <string>

void SetCameraNotice(const std::string& text);
std::string CameraNotice();
