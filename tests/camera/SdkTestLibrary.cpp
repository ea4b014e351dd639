// A library that imports another (SdkTestCompanion.cpp), as EDSDK.dll imports
// the DLLs it ships with (SdkLibraryTest_win.cpp).
extern "C" __declspec(dllimport) int SdkTestCompanionValue();
extern "C" __declspec(dllexport) int SdkTestLibraryValue() { return SdkTestCompanionValue() + 1; }
