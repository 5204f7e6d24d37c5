/*
 * Turns an in-memory tree of PDF values into PDF syntax, appending to one string supplied by the
 * caller. Arrays and dictionaries own their children and recurse through the virtual Write, so a
 * nested value comes out in one pass. A reference prints just a number pair, which lets one object
 * point to another without owning it.
 */
#include "codecs/pdf/pdf_objects.h"

#include <cmath>
#include <cstdio>

namespace velmora {

void TIEPDFRefObject::Write(std::string& out) const {
  out += std::to_string(RefNumber) + " " + std::to_string(Generation) + " R";
}

void TIEPDFBooleanObject::Write(std::string& out) const { out += Value ? "true" : "false"; }

void TIEPDFNumericObject::Write(std::string& out) const {
  // Whole numbers print without a decimal point, so 3.0 gives "3"; the 1e15 bound keeps the cast
  // within int64_t.
  if (std::nearbyint(Value) == Value && std::fabs(Value) < 1e15) {
    out += std::to_string(int64_t(Value));
  } else {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", Value);
    // Trailing zeros go first, then a bare point: 0.5 goes from "0.500000" to "0.5", and 2.0000001
    // from "2.000000" through "2." to "2".
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    out += s;
  }
}

void TIEPDFStringObject::Write(std::string& out) const {
  out += '(';
  for (char c : Value) {
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  out += ')';
}

void TIEPDFNameObject::Write(std::string& out) const {
  static const char kHex[] = "0123456789ABCDEF";
  out += '/';
  for (unsigned char c : Value) {
    // '#' is escaped too because it introduces a hex pair; a space becomes "#20". The unsigned
    // type keeps c >> 4 within the table for bytes above 127.
    if (c >= '!' && c <= '~' && c != '#') {
      out += char(c);
    } else {
      out += '#';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

void TIEPDFArrayObject::Write(std::string& out) const {
  out += '[';
  for (const auto& item : Items) {
    item->Write(out);
    out += ' ';
  }
  out += ']';
}

void TIEPDFDictionaryObject::Set(const std::string& key, TIEPDFObjectPtr value) {
  for (auto& entry : Entries) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return;
    }
  }
  Entries.emplace_back(key, std::move(value));
}

void TIEPDFDictionaryObject::Insert(size_t index, const std::string& key, TIEPDFObjectPtr value) {
  // An index past the end appends. Existing keys are not checked, and Get returns the first match.
  if (index > Entries.size()) index = Entries.size();
  Entries.insert(Entries.begin() + std::ptrdiff_t(index), {key, std::move(value)});
}

// The dictionary keeps ownership; the pointer dies when Set replaces that value. Null means the
// key is absent.
TIEPDFObject* TIEPDFDictionaryObject::Get(const std::string& key) const {
  for (const auto& entry : Entries) {
    if (entry.first == key) return entry.second.get();
  }
  return nullptr;
}

void TIEPDFDictionaryObject::Write(std::string& out) const {
  out += "<< ";
  for (const auto& entry : Entries) {
    TIEPDFNameObject(entry.first).Write(out);
    out += ' ';
    entry.second->Write(out);
    out += '\n';
  }
  out += ">>";
}

// Creates the entry up front so that writing only has to update its number.
TIEPDFStreamObject::TIEPDFStreamObject() { Dictionary.Set("Length", PdfNum(0)); }

void TIEPDFStreamObject::Write(std::string& out) const {
  // The cast is unchecked, so "Length" must stay a direct numeric value, not a reference.
  auto* length = static_cast<TIEPDFNumericObject*>(Dictionary.Get("Length"));
  if (length) length->Value = double(Bytes.size());
  Dictionary.Write(out);
  out += "\nstream\n";
  out.append(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
  out += "\nendstream";
}

TIEPDFObjectPtr PdfRef(int number) { return std::make_unique<TIEPDFRefObject>(number); }
TIEPDFObjectPtr PdfNum(double value) { return std::make_unique<TIEPDFNumericObject>(value); }
TIEPDFObjectPtr PdfName(const std::string& name) { return std::make_unique<TIEPDFNameObject>(name); }
TIEPDFObjectPtr PdfStr(const std::string& text) { return std::make_unique<TIEPDFStringObject>(text); }
TIEPDFObjectPtr PdfBool(bool value) { return std::make_unique<TIEPDFBooleanObject>(value); }

}  // namespace velmora
