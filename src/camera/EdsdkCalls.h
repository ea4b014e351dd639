// The names under which EDSDK.dll exports the calls the program makes: the
// calls of EDSDK.def, undecorated. The program looks each one up before its
// first SDK call (SdkLibrary.h), since a delayed import of a call the DLL
// lacks would end the process at that call.
#pragma once

#include <string>
#include <vector>

const std::vector<std::string>& EdsdkCalls();
