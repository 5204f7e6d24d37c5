/*
 * Keeps a registry-like tree of keys and values in memory and stores it as a text file in the
 * registry export format. TRegistryHive owns the keys of one root: Load parses its file, and Save
 * writes the whole tree to a temporary file that replaces the old one. TRegistry works on a hive
 * through one open key at a time; its writes change memory and are saved when the key is closed,
 * while its DeleteKey saves at once. Key and value names compare without regard to ASCII case but
 * keep the spelling they were stored with. Failures to save surface as ERegistryException.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velmora {
namespace {

constexpr char kHeader[] = "Windows Registry Editor Version 5.00";

// Folds A to Z only and leaves other bytes alone, so the result does not depend on the locale and
// UTF-8 sequences stay intact.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return s;
}

bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// "\Software\VELM\Preferences\" and "software\velm\preferences" name the same key.
std::string NormalizeKey(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '/') c = '\\';
    // Drops leading and doubled separators, so "/Software//VELM" comes out as "Software\VELM".
    // Case is kept here; SameName takes care of it when names are compared.
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// An unset variable and an empty one look the same to the callers, which both make them move on to
// their next choice.
std::string EnvOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool IsValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many bytes follow: 0xC3 shifted right by 5 is 6, so one does. A byte
    // that cannot start a sequence gives -1.
    const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // For a longer sequence its last byte must lie inside the string; for a single byte the added
    // 1 keeps the test from firing. This also keeps the loop below within bounds.
    if (extra < 0 || i + extra >= s.size() + (extra == 0)) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    }
    i += extra + 1;
  }
  return true;
}

// A string goes out quoted when the text format can carry it as it is; otherwise as
// hex(1) holding its bytes (the scrambled favourites path, control characters).
bool NeedsHex(const std::string& s) {
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    // The file is read line by line, so a raw line feed inside a quoted string would break it in
    // two.
    if (c < 0x20 || c == 0x7f) return true;
  }
  return !IsValidUtf8(s);
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

// Reads a quoted string starting at text[*pos] == '"'; leaves *pos after the closing quote.
bool ParseQuoted(const std::string& text, size_t* pos, std::string* out) {
  // On failure *pos keeps its old value, though *out may hold part of the text.
  if (*pos >= text.size() || text[*pos] != '"') return false;
  out->clear();
  for (size_t i = *pos + 1; i < text.size(); ++i) {
    if (text[i] == '\0') return false;  // a registry string ends at its first zero
    // A backslash makes the next character literal, whichever it is, which undoes what Quoted does
    // to backslashes and quotes.
    if (text[i] == '\\') {
      if (i + 1 >= text.size() || text[i + 1] == '\0') return false;
      *out += text[++i];
    } else if (text[i] == '"') {
      *pos = i + 1;
      return true;
    } else {
      *out += text[i];
    }
  }
  return false;
}

// Turns "41,42,00" into "AB": separators are skipped, the digits are paired, and the closing zero
// is required and removed. "00" alone is the empty string. An odd number of digits, a missing
// closing zero or a zero in the middle fails.
bool ParseHexBytes(const std::string& text, std::string* out) {
  out->clear();
  std::string digits;
  for (char c : text) {
    if (c == ',' || c == ' ' || c == '\\') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  if (digits.size() % 2 != 0) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    *out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  }
  // REG_SZ data carries its terminating zero.
  if (out->empty() || out->back() != '\0') return false;
  out->pop_back();
  return out->find('\0') == std::string::npos;
}

// `"name"=hex...` or `@=hex...`: such data may go on over the next lines.
bool IsHexValueLine(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  size_t pos = first;
  std::string name;
  if (line[first] == '@') pos = first + 1;
  else if (!ParseQuoted(line, &pos, &name)) return false;
  // The position can equal the line's length, which compare accepts; the line then simply does not
  // match.
  return line.compare(pos, 4, "=hex") == 0;
}

// The caller passes a line that is not blank and has no leading spaces, so reading line[0] is
// valid. *value may be partly filled when this returns false.
bool ParseValueLine(const std::string& line, TRegValue* value, std::string* error) {
  size_t pos = 0;
  if (line[0] == '@') {
    value->name.clear();
    pos = 1;
  } else if (!ParseQuoted(line, &pos, &value->name)) {
    *error = "bad value name";
    return false;
  }
  if (pos >= line.size() || line[pos] != '=') {
    *error = "missing '='";
    return false;
  }
  ++pos;
  const std::string data = line.substr(pos);
  if (data.rfind("dword:", 0) == 0) {
    const std::string digits = data.substr(6);
    // Exactly eight digits are required, which also means stoul cannot go out of range here.
    if (digits.size() != 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      *error = "bad dword";
      return false;
    }
    value->kind = TRegValue::Kind::Dword;
    // Goes through the unsigned type so that the upper half maps to negative numbers: "ffffffff"
    // reads as -1, the form Serialize writes for it.
    value->dword = static_cast<int32_t>(static_cast<uint32_t>(std::stoul(digits, nullptr, 16)));
    return true;
  }
  value->kind = TRegValue::Kind::String;
  if (data.rfind("hex(1):", 0) == 0) {
    if (!ParseHexBytes(data.substr(7), &value->text)) {
      *error = "bad hex(1) data";
      return false;
    }
    return true;
  }
  size_t q = 0;
  // Data of other kinds ends up here as well and is refused because it does not start with a
  // quote. Text after the closing quote is refused too.
  if (!ParseQuoted(data, &q, &value->text) || q != data.size()) {
    *error = "bad string";
    return false;
  }
  return true;
}

// write() may take fewer bytes than offered, so it is repeated from where it stopped. An
// interrupted call is tried again; the descriptor is left to the caller to close.
void WriteAll(int fd, const std::string& text, const std::string& tempPath) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw ERegistryException("Cannot write \"" + tempPath + "\". " + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
}

}  // namespace

// The pointer goes into the values vector, so it is valid only until a value is added to the key.
TRegValue* TRegKey::Find(const std::string& valueName) {
  for (TRegValue& v : values) {
    if (SameName(v.name, valueName)) return &v;
  }
  return nullptr;
}

std::string ConfigFolder() {
  // The program's own variable names the folder itself, whereas XDG_CONFIG_HOME names a parent to
  // which "/velmora" is added.
  std::string own = EnvOr("VELMORA_CONFIG_HOME");
  if (!own.empty()) return own;
  std::string xdg = EnvOr("XDG_CONFIG_HOME");
  if (!xdg.empty()) return xdg + "/velmora";
  return EnvOr("HOME") + "/.config/velmora";
}

std::string HivePath(TRegRoot root) {
  switch (root) {
    case TRegRoot::CurrentUser: return ConfigFolder() + "/user.reg";
    case TRegRoot::ClassesRoot: return ConfigFolder() + "/classes.reg";
    case TRegRoot::LocalMachine: {
      std::string own = EnvOr("VELMORA_MACHINE_REG");
      return own.empty() ? std::string("/etc/velmora/machine.reg") : own;
    }
  }
  return {};
}

const char* RootName(TRegRoot root) {
  switch (root) {
    case TRegRoot::CurrentUser: return "HKEY_CURRENT_USER";
    case TRegRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case TRegRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
  }
  return "";
}

TRegistryHive::TRegistryHive(std::string path, TRegRoot root, bool readOnly)
    : path_(std::move(path)), root_(root), readOnly_(readOnly) {}

// Fails on the first bad line with its number in *error. *keys may then hold the part read so far,
// which Load throws away.
bool TRegistryHive::Parse(const std::string& text, TRegRoot root, std::vector<TRegKey>* keys,
                          std::string* error) {
  keys->clear();
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  bool sawHeader = false;
  const std::string rootPrefix = Lower(std::string(RootName(root)));
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    // hex data may continue on the next line after a trailing backslash
    while (!line.empty() && line.back() == '\\' && IsHexValueLine(line)) {
      // Joins the lines before they are parsed. Only hex values are joined, so another line that
      // happens to end in a backslash does not swallow its successor. At the end of the file the
      // leftover backslash is harmless, as ParseHexBytes skips it.
      std::string next;
      if (!std::getline(in, next)) break;
      ++lineNo;
      if (!next.empty() && next.back() == '\r') next.pop_back();
      line.pop_back();
      line += next;
    }
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';') continue;
    line.erase(0, first);
    if (!sawHeader) {
      // The first line that is neither blank nor a comment must be the header, exactly as Save
      // writes it.
      if (line != kHeader) {
        *error = "line " + std::to_string(lineNo) + ": not a registry file";
        return false;
      }
      sawHeader = true;
      continue;
    }
    if (line[0] == '[') {
      if (line.back() != ']') {
        *error = "line " + std::to_string(lineNo) + ": bad key line";
        return false;
      }
      std::string name = NormalizeKey(line.substr(1, line.size() - 2));
      if (Lower(name).rfind(rootPrefix, 0) != 0) {
        *error = "line " + std::to_string(lineNo) + ": key outside " + RootName(root);
        return false;
      }
      // Names are stored relative to the root: "HKEY_CURRENT_USER\Software\VELM" becomes
      // "Software\VELM", and the root's own line gives the empty name.
      name = NormalizeKey(name.substr(rootPrefix.size()));
      TRegKey* existing = nullptr;
      for (TRegKey& k : *keys) {
        if (SameName(k.name, name)) existing = &k;
      }
      if (!existing) keys->push_back(TRegKey{name, {}});
      else if (&keys->back() != existing) {
        // A key listed twice is merged. Value lines go to the last key in the vector, so the
        // earlier one is moved there; it is copied first because erase() would invalidate the
        // reference.
        TRegKey moved = *existing;
        keys->erase(keys->begin() + (existing - keys->data()));
        keys->push_back(std::move(moved));
      }
      continue;
    }
    if (keys->empty()) {
      *error = "line " + std::to_string(lineNo) + ": value outside a key";
      return false;
    }
    TRegValue value;
    std::string why;
    if (!ParseValueLine(line, &value, &why)) {
      *error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    }
    TRegKey& key = keys->back();
    // For a value given twice in a key the later line wins but keeps the earlier one's place.
    if (TRegValue* old = key.Find(value.name)) *old = value;
    else key.values.push_back(value);
  }
  if (!sawHeader) {
    *error = "empty file";
    return false;
  }
  return true;
}

// A file that does not parse leaves the hive empty with a message for TakeLoadProblem, and the
// program can go on; no exception reports it.
void TRegistryHive::Load() {
  keys_.clear();
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;  // no hive yet: a first start
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::string error;
  if (Parse(buffer.str(), root_, &keys_, &error)) return;
  keys_.clear();
  // An older copy set aside is kept too: "<path>.bad", then "<path>.bad.1", ...
  std::string aside = path_ + ".bad";
  for (int n = 1; std::filesystem::exists(aside) && n < 1000; ++n) aside = path_ + ".bad." + std::to_string(n);
  std::error_code ec;
  // Moves the unreadable file out of the way, since the next Save would replace whatever stands at
  // path_. A read-only hive leaves it where it is, and the message then does not speak of a kept
  // copy.
  if (!readOnly_) std::filesystem::rename(path_, aside, ec);
  loadProblem_ = "The settings file \"" + path_ + "\" cannot be read (" + error + ")" +
                 (readOnly_ || ec ? std::string(".") : "; it was kept as \"" + aside + "\".") +
                 " Default settings are used.";
}

std::string TRegistryHive::TakeLoadProblem() {
  std::string p;
  // Swapping empties the stored message, so a problem is handed out once and later calls return an
  // empty string.
  p.swap(loadProblem_);
  return p;
}

// The pointer goes into keys_ and is invalidated when a key is added or removed; TRegistry
// therefore keeps the path and looks the key up each time.
TRegKey* TRegistryHive::FindKey(const std::string& keyPath) {
  const std::string name = NormalizeKey(keyPath);
  for (TRegKey& k : keys_) {
    if (SameName(k.name, name)) return &k;
  }
  return nullptr;
}

// Adds just the named key: creating "Software\VELM" makes no entry for "Software".
TRegKey& TRegistryHive::CreateKey(const std::string& keyPath) {
  if (TRegKey* k = FindKey(keyPath)) return *k;
  keys_.push_back(TRegKey{NormalizeKey(keyPath), {}});
  return keys_.back();
}

bool TRegistryHive::DeleteKey(const std::string& keyPath) {
  const std::string name = Lower(NormalizeKey(keyPath));
  if (name.empty()) return false;  // the root itself stays
  const size_t before = keys_.size();
  std::erase_if(keys_, [&name](const TRegKey& k) {
    const std::string key = Lower(k.name);
    // Subkeys go with their key. The added backslash keeps neighbours apart: deleting
    // "Software\VELM" removes "Software\VELM\Preferences" but not "Software\VELM2".
    return key == name || key.rfind(name + "\\", 0) == 0;
  });
  return keys_.size() != before;
}

std::string TRegistryHive::Serialize() const {
  std::string out = std::string(kHeader) + "\n";
  for (const TRegKey& key : keys_) {
    out += "\n[" + std::string(RootName(root_)) + (key.name.empty() ? "" : "\\" + key.name) + "]\n";
    for (const TRegValue& v : key.values) {
      out += v.name.empty() ? std::string("@") : Quoted(v.name);
      out += '=';
      if (v.kind == TRegValue::Kind::Dword) {
        char digits[16];
        // Eight digits with leading zeros, as ParseValueLine demands: 255 becomes 000000ff and -1
        // becomes ffffffff.
        std::snprintf(digits, sizeof digits, "%08x", static_cast<uint32_t>(v.dword));
        out += std::string("dword:") + digits;
      } else if (NeedsHex(v.text)) {
        out += "hex(1):";
        char byte[4];
        for (char c : v.text) {
          std::snprintf(byte, sizeof byte, "%02x,", static_cast<unsigned char>(c));
          out += byte;
        }
        // The closing zero that ParseHexBytes insists on; the bytes 01 41 are written as 01,41,00.
        out += "00";
      } else {
        out += Quoted(v.text);
      }
      out += '\n';
    }
  }
  return out;
}

// Writes beside the target and renames over it, so a failed write leaves the previous file in
// place. saveFailureReason_ holds the cause after a failure and is empty after a success.
void TRegistryHive::Save() {
  saveFailureReason_ = "the file is read-only to this program";
  if (readOnly_) throw ERegistryException("The settings file \"" + path_ + "\" is read-only");
  const std::filesystem::path target(path_);
  std::error_code ec;
  // An error here is not reported on its own: if the folder is missing, the open below fails and
  // gives the reason.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  const std::string tempPath = path_ + ".tmp";
  const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // Read straight after open, before another call can change errno. When open succeeded the text
  // means nothing and is replaced or cleared further down.
  saveFailureReason_ = std::strerror(errno);
  if (fd < 0) throw ERegistryException("Cannot create \"" + tempPath + "\". " + saveFailureReason_);
  try {
    WriteAll(fd, Serialize(), tempPath);
    // The data must reach the disk before the rename; otherwise a power failure could leave the
    // new name on an incomplete file.
    if (::fsync(fd) != 0) throw ERegistryException("Cannot write \"" + tempPath + "\". " + std::strerror(errno));
  } catch (const std::exception& e) {
    saveFailureReason_ = e.what();
    ::close(fd);
    ::unlink(tempPath.c_str());
    throw;
  } catch (...) {
    ::close(fd);
    ::unlink(tempPath.c_str());
    throw;
  }
  ::close(fd);
  if (beforeRenameHook) beforeRenameHook(tempPath);
  if (::rename(tempPath.c_str(), path_.c_str()) != 0) {
    // Saved before unlink, which may set errno itself.
    const std::string why = std::strerror(errno);
    saveFailureReason_ = why;
    ::unlink(tempPath.c_str());
    throw ERegistryException("Cannot replace \"" + path_ + "\". " + why);
  }
  saveFailureReason_.clear();
  ++saveCount_;
}

TRegistry::~TRegistry() {
  // A destructor must not let the exception out, so a failed save goes unreported here. Code that
  // needs to know calls CloseKey itself.
  try {
    CloseKey();
  } catch (const ERegistryException&) {
  }
}

bool TRegistry::OpenKey(const std::string& keyPath, bool canCreate) {
  // Closing first saves what was changed under the previous key, so opening another one can throw.
  // If the new key is then not found, no key is open.
  CloseKey();
  if (!hive_.FindKey(keyPath)) {
    if (!canCreate || hive_.ReadOnly()) return false;
    hive_.CreateKey(keyPath);
    // Creating the key is itself a change to save, even if no value is written; its path then
    // stands as the name in an error message.
    Touch(keyPath);
  }
  keyPath_ = keyPath;
  open_ = true;
  return true;
}

void TRegistry::CloseKey() {
  if (!open_) return;
  open_ = false;
  if (!dirty_) return;
  // Cleared before saving, so after a failure the destructor does not try again. The change stays
  // in the hive's memory and goes out with its next successful save.
  dirty_ = false;
  const std::string name = firstPending_;
  try {
    hive_.Save();
  } catch (const ERegistryException&) {
    throw ERegistryException("Failed to set data for '" + name + "'");
  }
}

// Looks the key up anew on each use. A key deleted while it was open is therefore reported as not
// open, not reached through a dangling pointer.
TRegKey& TRegistry::Key() const {
  TRegKey* key = open_ ? hive_.FindKey(keyPath_) : nullptr;
  if (!key) throw ERegistryException("No registry key is open");
  return *key;
}

void TRegistry::Touch(const std::string& name) {
  // Only the first change since the last save is remembered; it is the one CloseKey names when
  // saving fails, whichever value caused it.
  if (!dirty_) firstPending_ = name;
  dirty_ = true;
}

bool TRegistry::ValueExists(const std::string& name) const { return Key().Find(name) != nullptr; }

// A missing value throws, unlike in ReadString, which returns an empty string for it. ValueExists
// tells beforehand.
int32_t TRegistry::ReadInteger(const std::string& name) const {
  const TRegValue* v = Key().Find(name);
  if (!v || v->kind != TRegValue::Kind::Dword) throw ERegistryException("Failed to get data for '" + name + "'");
  return v->dword;
}

bool TRegistry::ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }

std::string TRegistry::ReadString(const std::string& name) const {
  const TRegValue* v = Key().Find(name);
  if (!v) return {};
  if (v->kind != TRegValue::Kind::String) throw ERegistryException("Failed to get data for '" + name + "'");
  return v->text;
}

bool TRegistry::DeleteKey(const std::string& keyPath) {
  if (hive_.ReadOnly()) throw ERegistryException("Failed to delete key '" + keyPath + "'");
  if (!hive_.DeleteKey(keyPath)) return false;
  try {
    // Writes the whole hive at once, including values changed under the open key. Those stay
    // marked as pending, so CloseKey saves again.
    hive_.Save();
  } catch (const ERegistryException&) {
    throw ERegistryException("Failed to delete key '" + keyPath + "'");
  }
  return true;
}

// Changes memory only; the file is written when the key is closed. A value of the other kind under
// this name is converted, with its old text dropped.
void TRegistry::WriteInteger(const std::string& name, int32_t value) {
  if (hive_.ReadOnly()) throw ERegistryException("Failed to set data for '" + name + "'");
  TRegKey& key = Key();
  TRegValue* v = key.Find(name);
  if (!v) {
    key.values.emplace_back();
    v = &key.values.back();
    v->name = name;
  }
  v->kind = TRegValue::Kind::Dword;
  v->dword = value;
  v->text.clear();
  Touch(name);
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  if (hive_.ReadOnly()) throw ERegistryException("Failed to set data for '" + name + "'");
  TRegKey& key = Key();
  TRegValue* v = key.Find(name);
  if (!v) {
    key.values.emplace_back();
    // Taken after the vector has grown, since growing may move the values.
    v = &key.values.back();
    v->name = name;
  }
  v->kind = TRegValue::Kind::String;
  v->text = value;
  // Resets the number so that nothing of an earlier integer remains beside the text.
  v->dword = 0;
  Touch(name);
}

}  // namespace velmora
