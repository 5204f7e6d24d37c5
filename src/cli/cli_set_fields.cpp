// `velmora-cli convert --set Field=Value`: the settable fields of the parameters record
// by name (the rows of ioparams_fields.h), each with the parser of its type.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

#include "cli/cli_fields.h"

namespace velmora::cli {

namespace {

// Reads the whole text as a base 10 number from lo to hi; *out is written only on success. errno
// is cleared first because strtoll sets it on overflow but never resets it, and an empty text is
// refused separately because strtoll would report 0 with end at the terminator. "12px" fails on
// *end, "256" with hi 255 on the range.
bool ParseLong(const std::string& text, long long lo, long long hi, long long* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseInt(const std::string& t, int* out) {
  long long v = 0;
  if (!ParseLong(t, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), &v))
    return false;
  *out = int(v);
  return true;
}

bool ParseByte(const std::string& t, uint8_t* out) {
  long long v = 0;
  if (!ParseLong(t, 0, 255, &v)) return false;
  *out = uint8_t(v);
  return true;
}

bool ParseBool(const std::string& t, bool* out) {
  if (t == "1" || t == "true") return *out = true, true;
  if (t == "0" || t == "false") return *out = false, true;
  return false;
}

bool ParseReal(const std::string& t, double* out) {
  if (t.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // errno catches a value too large for a double, such as "1e999"; isfinite catches the words
  // "inf" and "nan", which strtod reads without an error.
  if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool ParseText(const std::string& t, std::string* out) {
  *out = t;
  return true;
}

// "#RRGGBB" or "R,G,B".
bool ParseColour(const std::string& t, TIEBgr* out) {
  if (t.size() == 7 && t[0] == '#') {
    long long v = 0;
    char* end = nullptr;
    // The six digits are cut apart by shifts and casts: FF8000 gives 0xFF for red, 0x80 for green
    // and 0x00 for blue.
    v = std::strtoll(t.c_str() + 1, &end, 16);
    if (*end != '\0') return false;
    *out = MakeBgr(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
    return true;
  }
  uint8_t rgb[3];
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    // The third part runs to the end of the text, so "1,2,3,4" hands "3,4" to ParseByte and fails,
    // while "1,2" fails for want of a second comma.
    const size_t comma = i < 2 ? t.find(',', start) : t.size();
    if (comma == std::string::npos) return false;
    if (!ParseByte(t.substr(start, comma - start), &rgb[i])) return false;
    start = comma + 1;
  }
  *out = MakeBgr(rgb[0], rgb[1], rgb[2]);
  return true;
}

struct TSetter {
  const char* Name;  // null: the field is not settable
  const char* Kind;  // for the error text
  bool (*Set)(TIOParamsVals& params, const std::string& value);
};

// The parser of each settable field type and what its error text asks for.
constexpr const char* KindOf(const int*) { return "an integer"; }
constexpr const char* KindOf(const uint8_t*) { return "an integer 0..255"; }
constexpr const char* KindOf(const bool*) { return "0, 1, true or false"; }
constexpr const char* KindOf(const double*) { return "a number"; }
constexpr const char* KindOf(const std::string*) { return "text"; }
constexpr const char* KindOf(const TIEBgr*) { return "#RRGGBB or R,G,B"; }
// A new settable type needs an overload both here and in KindOf; without them FieldRow does not
// compile for it.
bool Parse(const std::string& t, int* out) { return ParseInt(t, out); }
bool Parse(const std::string& t, uint8_t* out) { return ParseByte(t, out); }
bool Parse(const std::string& t, bool* out) { return ParseBool(t, out); }
bool Parse(const std::string& t, double* out) { return ParseReal(t, out); }
bool Parse(const std::string& t, std::string* out) { return ParseText(t, out); }
bool Parse(const std::string& t, TIEBgr* out) { return ParseColour(t, out); }

template <class MemberPointer>
struct TFieldType;
template <class T>
struct TFieldType<T TIOParamsVals::*> {
  using Type = T;
};

// Each member gets a function of its own, so the table can hold plain function pointers and needs
// no member pointer beside them.
template <auto Member>
bool SetMember(TIOParamsVals& params, const std::string& value) {
  return Parse(value, &(params.*Member));
}

// The row of a field of the parameters record; an empty row unless it is settable.
template <auto Member, unsigned Groups>
constexpr TSetter FieldRow(const char* name) {
  // The test is made at compile time and the other branch is dropped, so a field outside kIoSet
  // may have a type with no Parse or KindOf.
  if constexpr ((Groups & kIoSet) != 0) {
    using Type = typename TFieldType<decltype(Member)>::Type;
    // The null pointer only selects the KindOf overload by type and is never read.
    return {name, KindOf(static_cast<const Type*>(nullptr)), &SetMember<Member>};
  } else {
    return {nullptr, nullptr, nullptr};
  }
}

// The coupled values are set through their accessors.
template <void (TIOParamsVals::*Setter)(int)>
bool SetThrough(TIOParamsVals& params, const std::string& value) {
  int v = 0;
  if (!ParseInt(value, &v)) return false;
  (params.*Setter)(v);
  return true;
}

#define VELMORA_SETTER_ROW(type, name, defaultValue, groups) \
  FieldRow<&TIOParamsVals::name, (groups)>(#name),

constexpr TSetter kSetters[] = {
    VELMORA_IOPARAMS_FIELDS(VELMORA_SETTER_ROW)
    {"DpiX", "an integer", &SetThrough<&TIOParamsVals::SetDpiX>},
    {"DpiY", "an integer", &SetThrough<&TIOParamsVals::SetDpiY>},
    {"TiffOrientation", "an integer", &SetThrough<&TIOParamsVals::SetTiffOrientation>},
};

#undef VELMORA_SETTER_ROW

}  // namespace

bool SetField(TIOParamsVals& params, const std::string& name, const std::string& value,
              std::string* error) {
  for (const TSetter& s : kSetters) {
    // Empty rows must be skipped before the comparison, since comparing a std::string with a null
    // pointer is undefined.
    if (!s.Name || name != s.Name) continue;
    // The parsers write only on success, so a refused value leaves params as it was.
    if (s.Set(params, value)) return true;
    *error = "bad value \"" + value + "\" for " + name + " (expected " + s.Kind + ")";
    return false;
  }
  *error = "unknown field \"" + name + "\"";
  return false;
}

}  // namespace velmora::cli
