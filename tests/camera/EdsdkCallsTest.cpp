// The calls the program looks up in EDSDK.dll before its first SDK call are
// the calls it imports: EDSDK.def's, without their stdcall decoration. A call
// added to the .def but not to the list would be imported unchecked, and the
// delayed import would end the program at it on an older DLL.
#include <gtest/gtest.h>

#include <sstream>

#include "EdsdkDefText.h"
#include "camera/EdsdkCalls.h"

namespace {

// The export names of a .def file's EXPORTS section, "@N" dropped.
std::vector<std::string> DefExports(const std::string& text) {
  std::vector<std::string> names;
  std::istringstream lines(text);
  std::string line;
  bool exports = false;
  while (std::getline(lines, line)) {
    line = line.substr(0, line.find(';'));
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    if (word == "EXPORTS") {
      exports = true;
    } else if (exports) {
      names.push_back(word.substr(0, word.find('@')));
    }
  }
  return names;
}

TEST(EdsdkCallsTest, AreTheCallsOfEdsdkDefUndecorated) {
  const std::vector<std::string> fromDef = DefExports(kEdsdkDefText);
  ASSERT_FALSE(fromDef.empty()) << kEdsdkDefText;
  EXPECT_EQ(EdsdkCalls(), fromDef);
}

}  // namespace
