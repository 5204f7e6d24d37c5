// The PDF object family a document is built from in memory and serialised at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class TIEStream;

class TIEPDFObject {
 public:
  virtual ~TIEPDFObject() = default;
  // Serialises the value (not the "n 0 obj" frame).
  virtual void Write(std::string& out) const = 0;
  int Number = 0;          // 0 until registered in a document
  int64_t Position = 0;    // where it was last written
};

using TIEPDFObjectPtr = std::unique_ptr<TIEPDFObject>;

class TIEPDFRefObject : public TIEPDFObject {
 public:
  explicit TIEPDFRefObject(int number, int generation = 0) : RefNumber(number), Generation(generation) {}
  void Write(std::string& out) const override;
  int RefNumber, Generation;
};

class TIEPDFBooleanObject : public TIEPDFObject {
 public:
  explicit TIEPDFBooleanObject(bool value) : Value(value) {}
  void Write(std::string& out) const override;
  bool Value;
};

class TIEPDFNumericObject : public TIEPDFObject {
 public:
  explicit TIEPDFNumericObject(double value) : Value(value) {}
  void Write(std::string& out) const override;
  double Value;
};

class TIEPDFStringObject : public TIEPDFObject {
 public:
  explicit TIEPDFStringObject(std::string value) : Value(std::move(value)) {}
  void Write(std::string& out) const override;
  std::string Value;
};

class TIEPDFNameObject : public TIEPDFObject {
 public:
  explicit TIEPDFNameObject(std::string value) : Value(std::move(value)) {}
  void Write(std::string& out) const override;
  std::string Value;
};

class TIEPDFArrayObject : public TIEPDFObject {
 public:
  void Write(std::string& out) const override;
  TIEPDFArrayObject& Add(TIEPDFObjectPtr item) { Items.push_back(std::move(item)); return *this; }
  std::vector<TIEPDFObjectPtr> Items;
};

class TIEPDFDictionaryObject : public TIEPDFObject {
 public:
  void Write(std::string& out) const override;
  // Appends, or replaces the value of an existing key in place.
  void Set(const std::string& key, TIEPDFObjectPtr value);
  void Insert(size_t index, const std::string& key, TIEPDFObjectPtr value);
  TIEPDFObject* Get(const std::string& key) const;
  std::vector<std::pair<std::string, TIEPDFObjectPtr>> Entries;
};

class TIEPDFStreamObject : public TIEPDFObject {
 public:
  TIEPDFStreamObject();
  void Write(std::string& out) const override;
  TIEPDFDictionaryObject Dictionary;  // "Length" is set to the byte count when written
  std::vector<uint8_t> Bytes;
};

// Shorthands for building values.
TIEPDFObjectPtr PdfRef(int number);
TIEPDFObjectPtr PdfNum(double value);
TIEPDFObjectPtr PdfName(const std::string& name);
TIEPDFObjectPtr PdfStr(const std::string& text);
TIEPDFObjectPtr PdfBool(bool value);

}  // namespace velmora
