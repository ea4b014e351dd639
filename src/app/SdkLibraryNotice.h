// What the operator is told when the camera SDK's library does not load: the
// files to blame, each with what is wrong with it, and where they belong; and
// when it loads but the SDK does not start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camera/SdkLibrary.h"

// The message box's text for `problems` (not empty), `folder` being the
// program's folder, where the SDK's DLLs belong.
std::string SdkLibraryNotice(const std::vector<TLibraryProblem>& problems, const std::string& folder);

// The message box's text when the SDK's library loaded but its start
// (EdsInitializeSDK) answered `error`.
std::string SdkStartNotice(std::uint32_t error);
