// A library the test library imports (SdkLibraryTest_win.cpp).
extern "C" __declspec(dllexport) int SdkTestCompanionValue() { return 7; }
