#include "platform/associations.h"

#include <filesystem>
#include <vector>

namespace velmora {
namespace {

std::vector<std::string> AllMimeTypes() {
  std::vector<std::string> types;
  for (const TAssociationRow& row : kAssociations) types.push_back(row.MimeType);
  return types;
}

// Sets the default value of a key, creating the key; the hive is written when the key
// closes, so a failure throws here and ends the operation.
void SetDefaultValue(TRegistryHive& hive, const std::string& key, const std::string& value) {
  TRegistry reg(hive);
  reg.OpenKey(key, /*canCreate=*/true);
  reg.WriteString("", value);
  reg.CloseKey();
}

}  // namespace

std::string AssociationIconText(const std::string& programFolder, const TAssociationRow& row) {
  std::string folder = programFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // A build keeps the icons in Icons beside the program; an installed program finds them
  // in <prefix>/share/velmora/icons, beside its bin folder.
  std::error_code ec;
  if (!std::filesystem::is_directory(folder + "/Icons", ec)) {
    const std::filesystem::path installed =
        (std::filesystem::path(folder).parent_path() / "share/velmora/icons").lexically_normal();
    if (std::filesystem::is_directory(installed, ec)) return installed.string() + "/" + row.IconFile + ", 0";
  }
  return folder + "/Icons/" + row.IconFile + ", 0";
}

std::string AssociationCommandText(const std::string& programFile) { return "\"" + programFile + "\" \"%1\""; }

TAssociations::TAssociations(TRegistryHive& classes, std::string programFile, TDesktopPlaces places)
    : classes_(classes),
      programFile_(std::move(programFile)),
      programFolder_(std::filesystem::path(programFile_).parent_path().string()),
      places_(std::move(places)) {}

bool TAssociations::IsAssociated(int index) const {
  if (index < 0 || index >= kAssociationCount) return false;
  return classes_.FindKey(kAssociations[index].ProgId) != nullptr;
}

void TAssociations::SetAssociation(int index, bool on) {
  if (index < 0 || index >= kAssociationCount) return;
  const TAssociationRow& row = kAssociations[index];
  bool stored = false;
  try {
    stored = on ? Register(row) : Remove(row);
  } catch (...) {
    // What the file holds is the state: drop what only memory holds.
    try {
      classes_.Load();
    } catch (...) {
    }
    return;
  }
  if (!stored) return;
  // The desktop side, when the classes hive took the change.
  if (on) {
    if (!WriteDesktopEntry(places_, DesktopEntryText(DesktopExecProgram(programFile_), AllMimeTypes()))) return;
    MakeDefault(places_, row.MimeType);
  } else if (!MimeTypeStillOurs(index)) {
    RemoveDefault(places_, row.MimeType);
  }
}

bool TAssociations::Register(const TAssociationRow& row) {
  const std::string id = row.ProgId;
  SetDefaultValue(classes_, row.Extension, id);
  SetDefaultValue(classes_, id, row.Description);
  SetDefaultValue(classes_, id + "\\DefaultIcon", AssociationIconText(programFolder_, row));
  SetDefaultValue(classes_, id + "\\Shell\\Open\\command", AssociationCommandText(programFile_));
  return true;
}

bool TAssociations::Remove(const TAssociationRow& row) {
  const std::string id = row.ProgId;
  const std::string extension = row.Extension;
  TRegistry reg(classes_);
  reg.DeleteKey(id);
  // A program identifier kept below the extension key goes too; the extension's own
  // default value stays, still naming the identifier.
  if (reg.OpenKey(extension, /*canCreate=*/false)) {
    reg.DeleteKey(extension + "\\" + id);
    reg.CloseKey();
  }
  if (reg.OpenKey(extension + "\\Shell\\Open\\command", /*canCreate=*/false)) {
    reg.WriteString("", "");
    reg.CloseKey();
  }
  return true;
}

bool TAssociations::MimeTypeStillOurs(int index) const {
  const std::string type = kAssociations[index].MimeType;
  for (int i = 0; i < kAssociationCount; ++i) {
    if (i != index && type == kAssociations[i].MimeType && IsAssociated(i)) return true;
  }
  return false;
}

}  // namespace velmora
