// Tables the command-line front end uses to show and set parameters-record fields.
#pragma once

#include <string>
#include <vector>

#include "imageio/ioparams.h"

namespace velmora::cli {

// One value shown by `info`: preformatted text, quoted in JSON when it is a string.
struct TInfoValue {
  std::string Text;
  bool IsString = false;
};

// A format's own field shown by `info` after a read of that file type.
struct TInfoField {
  int FileType;
  const char* Name;
  TInfoValue (*Get)(const TIOParamsVals& params);
  bool (*Shown)(const TIOParamsVals& params);  // null: always
};

// The rows of one file type (in table order).
std::vector<const TInfoField*> InfoFieldsFor(int fileType);
// Frames or pages the file holds, or -1 when the format has no such count.
int FrameCountOf(const TIOParamsVals& params);

// Sets a scalar field from text; false with *error filled for an unknown field or a
// value the field cannot take.
bool SetField(TIOParamsVals& params, const std::string& name, const std::string& value,
              std::string* error);

}  // namespace velmora::cli
