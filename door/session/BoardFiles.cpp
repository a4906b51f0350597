#include "door/session/BoardFiles.h"

#include "door/base/TextFile.h"
#include "door/base/UpperCase.h"
#include "shared/SetupFiles.h"

namespace nd {

void ReadConfigFile(Session& s, const std::string& path) {
  TextReader file = OpenTextFile(path);
  s.BBSName = file.ReadLine();
  s.DropFilePath = file.ReadLine();
}

void ReadBoardType(Session& s) {
  if (!IsOrdinaryFile(setupfiles::kBoardLookupName)) {
    s.BBSType = setupfiles::kWildcatDefault;
    return;
  }
  TextReader file = OpenTextFile(setupfiles::kBoardLookupName);
  s.BBSType = UpperCased(file.ReadLine());
}

}  // namespace nd
