// The registry: one hive file per root in the plain-text registry export format.
// Key paths and value names compare without regard to ASCII case; values are typed
// (dword or string) and a read of a missing or differently typed value fails the way the
// platform does ("Failed to get data for '%s'").
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TRegRoot { CurrentUser, LocalMachine, ClassesRoot };

// Where each root's hive lives: $VELMORA_CONFIG_HOME, else $XDG_CONFIG_HOME/velmora, else
// ~/.config/velmora for the user and classes hives; $VELMORA_MACHINE_REG, else
// /etc/velmora/machine.reg for the machine hive.
std::string ConfigFolder();
std::string HivePath(TRegRoot root);
const char* RootName(TRegRoot root);  // "HKEY_CURRENT_USER", ...

struct TRegValue {
  enum class Kind { Dword, String };
  std::string name;  // as first written
  Kind kind = Kind::Dword;
  int32_t dword = 0;
  std::string text;
};

struct TRegKey {
  std::string name;               // path below the root, as first written, '\' separated
  std::vector<TRegValue> values;  // in the order they were first written
  TRegValue* Find(const std::string& valueName);
};

class TRegistryHive {
 public:
  TRegistryHive(std::string path, TRegRoot root, bool readOnly);

  // Reads the file. A missing file is an empty hive. A file that cannot be parsed is
  // renamed to "<path>.bad" and the hive starts empty; the problem is kept for
  // TakeLoadProblem, which hands it out once.
  void Load();
  // Writes the whole hive: temporary file beside it, fsync, rename. Throws
  // ERegistryException naming the file when any step fails.
  void Save();
  std::string TakeLoadProblem();

  TRegKey* FindKey(const std::string& keyPath);
  TRegKey& CreateKey(const std::string& keyPath);
  // Removes the key and every key below it; false when there was none.
  bool DeleteKey(const std::string& keyPath);
  const std::string& Path() const { return path_; }
  bool ReadOnly() const { return readOnly_; }
  int SaveCount() const { return saveCount_; }
  // The system's reason the last Save failed ("Permission denied"); empty after a success.
  const std::string& SaveFailureReason() const { return saveFailureReason_; }

  // Text form of the hive, exactly as Save writes it.
  std::string Serialize() const;
  // Parses `text` into keys; false (and *error) when it is not a hive.
  static bool Parse(const std::string& text, TRegRoot root, std::vector<TRegKey>* keys, std::string* error);

  // Called after the temporary file is complete and synced, before the rename; tests
  // throw from it to stand for a crash at that moment.
  std::function<void(const std::string& tempPath)> beforeRenameHook;

 private:
  std::string path_;
  TRegRoot root_;
  bool readOnly_;
  std::vector<TRegKey> keys_;
  std::string loadProblem_;
  int saveCount_ = 0;
  std::string saveFailureReason_;
};

// Access to one key at a time, in the manner of the platform's registry wrapper. Writes
// are kept in the hive and written to its file when the key is closed.
class TRegistry {
 public:
  explicit TRegistry(TRegistryHive& hive) : hive_(hive) {}
  ~TRegistry();  // closes the key; a failing write here is dropped (use CloseKey)
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  bool OpenKey(const std::string& keyPath, bool canCreate);
  // Writes pending changes to the hive file; throws "Failed to set data for '%s'" naming
  // the first value written since the last save when the file cannot be written.
  void CloseKey();

  bool ValueExists(const std::string& name) const;
  int32_t ReadInteger(const std::string& name) const;
  bool ReadBool(const std::string& name) const;
  std::string ReadString(const std::string& name) const;  // missing reads as ""
  void WriteInteger(const std::string& name, int32_t value);
  void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
  void WriteString(const std::string& name, const std::string& value);
  // Deletes the key (a path below the root) with all its subkeys and writes the hive at
  // once; false when the key does not exist. Throws ERegistryException when the hive is
  // read-only or cannot be written (the hive then still holds the deletion in memory).
  bool DeleteKey(const std::string& keyPath);

 private:
  TRegKey& Key() const;
  void Touch(const std::string& name);

  TRegistryHive& hive_;
  std::string keyPath_;
  bool open_ = false;
  std::string firstPending_;
  bool dirty_ = false;
};

}  // namespace velmora
