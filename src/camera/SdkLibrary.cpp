/*
 * Finds out why a library fails to load by searching its imports depth-first. TSearch keeps one
 * set of lowercased names for the whole search, so each file is judged once. FindLibraryProblems
 * asks the probe about calls only when that search found nothing to blame.
 */
#include "camera/SdkLibrary.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "camera/LibraryImage.h"

namespace {

// Goes through unsigned char so that bytes above 127 are valid for tolower. "EDSDK.dll" and
// "edsdk.DLL" give the same key.
std::string Folded(const std::string& name) {
  std::string folded = name;
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return folded;
}

class TSearch {
 public:
  explicit TSearch(const TLibraryProbe& probe) : FProbe(probe) {}

  // The problems `name` brings, when this search has not seen it yet.
  std::vector<TLibraryProblem> Visit(const std::string& name) {
    // A name seen before brings nothing, which also ends cycles of libraries importing each other.
    if (!FSeen.insert(Folded(name)).second) return {};
    // A file that loads is not read, and neither are its imports.
    if (FProbe.Loads(name)) return {};
    const std::optional<std::vector<std::uint8_t>> bytes = FProbe.Read(name);
    if (!bytes) return {{name, TLibraryFault::Missing}};
    const std::optional<TLibraryImage> image = ReadLibraryImage(*bytes);
    if (!image) return {{name, TLibraryFault::NotALibrary}};
    if (image->Machine != FProbe.Machine) return {{name, TLibraryFault::OtherArchitecture}};
    std::vector<TLibraryProblem> problems;
    for (const std::string& import : image->Imports) {
      std::vector<TLibraryProblem> more = Visit(import);
      problems.insert(problems.end(), more.begin(), more.end());
    }
    // No import reported a problem, so the file is blamed itself. Example: EDSDK.dll does not
    // load, is a library of the right kind, and imports a missing EdsImage.dll; only
    // {EdsImage.dll, Missing} comes back.
    if (problems.empty()) return {{name, TLibraryFault::NotLoaded}};
    return problems;
  }

 private:
  const TLibraryProbe& FProbe;
  std::set<std::string> FSeen;
};

}  // namespace

std::vector<TLibraryProblem> FindLibraryProblems(const std::string& library, const TLibraryProbe& probe,
                                                 const std::vector<std::string>& calls) {
  std::vector<TLibraryProblem> problems = TSearch(probe).Visit(library);
  // Exports is asked only of a library that Loads said loads.
  if (!problems.empty() || calls.empty()) return problems;
  std::vector<std::string> missing;
  for (const std::string& call : calls)
    if (!probe.Exports(library, call)) missing.push_back(call);
  if (missing.empty()) return {};
  // All lacking calls go into one problem, in the order of `calls`.
  return {{library, TLibraryFault::MissingCalls, std::move(missing)}};
}
