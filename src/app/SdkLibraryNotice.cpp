/*
 * Builds the operator's message texts. SdkLibraryNotice gives a header, one line per problem file
 * with its reason, then advice naming the program folder. SdkStartNotice shows the SDK's start
 * error as a hex code.
 */
#include "app/SdkLibraryNotice.h"

#include <cstdio>

namespace {

// Enough of the calls for the maker's support to see which version it is.
constexpr std::size_t kCallsNamed = 3;

// Joins at most kCallsNamed names with commas and adds an ellipsis when there are more: five calls
// give "A, B, C, …", and none gives "".
std::string MissingCalls(const std::vector<std::string>& calls) {
  std::string text;
  for (std::size_t i = 0; i < calls.size() && i < kCallsNamed; ++i) text += (i ? ", " : "") + calls[i];
  if (calls.size() > kCallsNamed) text += ", …";
  return text;
}

std::string Reason(const TLibraryProblem& problem) {
  switch (problem.Fault) {
    case TLibraryFault::Missing:
      return "파일이 없습니다.";
    case TLibraryFault::NotALibrary:
      return "DLL 파일이 아닙니다. 파일이 손상되었습니다.";
    case TLibraryFault::OtherArchitecture:
      // The needed bitness comes from this build's pointer size: 8 bytes gives 64, otherwise 32.
      return std::string("이 Sulo 와 맞지 않는 파일입니다. ") + (sizeof(void*) == 8 ? "64" : "32") +
             "비트용 카메라 SDK 의 파일이 필요합니다.";
    case TLibraryFault::NotLoaded:
      return "파일은 있지만 불러올 수 없습니다.";
    case TLibraryFault::MissingCalls:
      return "이 Sulo 가 쓸 수 없는 버전의 카메라 SDK 파일입니다. 없는 함수: " + MissingCalls(problem.Calls);
  }
  // Reached only for a Fault outside the listed cases, which leaves an empty reason.
  return "";
}

}  // namespace

std::string SdkLibraryNotice(const std::vector<TLibraryProblem>& problems, const std::string& folder) {
  std::string text = "카메라 SDK 파일을 불러올 수 없어서 Sulo 를 시작하지 못했습니다.\n";
  for (const TLibraryProblem& problem : problems) text += "\n" + problem.File + ": " + Reason(problem);
  text += "\n\n카메라 SDK 의 DLL 파일을 프로그램 폴더에 넣거나 Sulo 를 다시 설치하세요.\n프로그램 폴더: " + folder;
  return text;
}

std::string SdkStartNotice(std::uint32_t error) {
  char code[16];
  // Eight zero-padded hex digits, so 0x81 prints "0x00000081"; 16 bytes hold those 10 characters
  // and the terminator.
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(error));
  return std::string("카메라 SDK 를 시작하지 못했습니다 (오류 코드 ") + code +
         ").\n카메라를 쓸 수 없습니다. Sulo 를 다시 설치하거나 컴퓨터를 다시 시작하세요.";
}
