#include "app/SdkLibraryNotice.h"

namespace {

std::string Reason(TLibraryFault fault) {
  switch (fault) {
    case TLibraryFault::Missing:
      return "파일이 없습니다.";
    case TLibraryFault::NotALibrary:
      return "DLL 파일이 아닙니다. 파일이 손상되었습니다.";
    case TLibraryFault::OtherArchitecture:
      return std::string("이 Sulo 와 맞지 않는 파일입니다. ") + (sizeof(void*) == 8 ? "64" : "32") +
             "비트용 카메라 SDK 의 파일이 필요합니다.";
    case TLibraryFault::NotLoaded:
      return "파일은 있지만 불러올 수 없습니다.";
  }
  return "";
}

}  // namespace

std::string SdkLibraryNotice(const std::vector<TLibraryProblem>& problems, const std::string& folder) {
  std::string text = "카메라 SDK 파일을 불러올 수 없어서 Sulo 를 시작하지 못했습니다.\n";
  for (const TLibraryProblem& problem : problems) text += "\n" + problem.File + ": " + Reason(problem.Fault);
  text += "\n\n카메라 SDK 의 DLL 파일을 프로그램 폴더에 넣거나 Sulo 를 다시 설치하세요.\n프로그램 폴더: " + folder;
  return text;
}
