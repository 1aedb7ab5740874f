#include "vrml/vrml_fields.h"

#include <cstring>
#include <type_traits>

#include "vrml/vrml_node.h"

void QvField::attach(QvNode* node) {
  setDefaulted(true);
  container_ = node;
}

bool QvField::readNamedValue(QvReader& reader, QvAtom field_name) {
  setDefaulted(false);
  if (scanValue(reader)) return true;
  reportReadError(&reader, "Couldn't read value for field \"%s\"", field_name.c_str());
  return false;
}

// A single value that may stand in brackets: [ 1 2 3 ].
template <class ReadComponents>
static bool scan_bracketed(QvReader& reader, ReadComponents read) {
  char c = 0;
  bool bracketed = false;
  if (reader.nextNonBlank(c)) {
    if (c == '[')
      bracketed = true;
    else
      reader.unreadChar(c);
  }
  if (!read()) return false;
  if (!bracketed) return true;
  if (!reader.nextNonBlank(c)) return false;
  if (c == ']') return true;
  reader.unreadChar(c);
  return false;
}

static bool scan_floats(QvReader& reader, float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!reader.scanFloat(v[i])) return false;
  return true;
}

bool QvSFFloat::scanValue(QvReader& reader) {
  return scan_bracketed(reader, [&] { return reader.scanFloat(value); });
}

bool QvSFLong::scanValue(QvReader& reader) {
  return scan_bracketed(reader, [&] { return reader.scanInt(value); });
}

bool QvSFVec2f::scanValue(QvReader& reader) {
  return scan_bracketed(reader, [&] { return scan_floats(reader, value, 2); });
}

bool QvSFVec3f::scanValue(QvReader& reader) {
  return scan_bracketed(reader, [&] { return scan_floats(reader, value, 3); });
}

bool QvSFColor::scanValue(QvReader& reader) {
  return scan_bracketed(reader, [&] { return scan_floats(reader, value, 3); });
}

bool QvSFRotation::scanValue(QvReader& reader) {
  return scan_bracketed(reader, [&] { return scan_floats(reader, value, 4); });
}

bool QvSFString::scanValue(QvReader& reader) {
  return scan_bracketed(reader, [&] { return reader.scanText(value); });
}

bool QvSFMatrix::scanValue(QvReader& reader) { return scan_floats(reader, value, 16); }

bool QvSFBool::scanValue(QvReader& reader) {
  if (reader.scanInt(value)) {
    if (value == 0 || value == 1) return true;
    reportReadError(&reader, "Illegal value for QvSFBool: %d (must be 0 or 1)", value);
    return false;
  }
  QvAtom word;
  if (!reader.scanName(word)) return false;
  if (word.view() == "TRUE") {
    value = 1;
    return true;
  }
  if (word.view() == "FALSE") {
    value = 0;
    return true;
  }
  reportReadError(&reader, "Unknown value (\"%s\") for QvSFBool (must be TRUE or FALSE)", word.c_str());
  return false;
}

bool QvSFEnum::lookupEnum(QvAtom name, int32_t& v) const {
  if (!type_) return false;
  for (size_t i = 0; i < type_->names.size(); ++i)
    if (type_->names[i] == name) {
      v = type_->values[i];
      return true;
    }
  return false;
}

bool QvSFEnum::scanValue(QvReader& reader) {
  QvAtom word;
  if (!reader.scanName(word)) return false;
  if (lookupEnum(word, value)) return true;
  reportReadError(&reader, "Unknown QvSFEnum enumeration value \"%s\"", word.c_str());
  return false;
}

bool QvSFBitMask::scanValue(QvReader& reader) {
  value = 0;
  char c;
  if (!reader.nextNonBlank(c)) return false;
  QvAtom word;
  int32_t v = 0;
  if (c != '(') {
    reader.unreadChar(c);
    if (!reader.scanName(word)) return false;
    if (lookupEnum(word, v)) {
      value = v;
      return true;
    }
    reportReadError(&reader, "Unknown QvSFBitMask bit mask value \"%s\"", word.c_str());
    return false;
  }
  for (;;) {
    if (!reader.scanName(word)) return false;
    if (!word.empty()) {
      if (!lookupEnum(word, v)) {
        reportReadError(&reader, "Unknown QvSFBitMask bit mask value \"%s\"", word.c_str());
        return false;
      }
      value |= v;
    }
    if (!reader.nextNonBlank(c)) {
      reportReadError(&reader, "EOF reached before '%c' in QvSFBitMask value", ')');
      return false;
    }
    if (c == ')') return true;
    if (c != '|') {
      reportReadError(&reader, "Expected '%c' or '%c', got '%c' in QvSFBitMask value", '|', ')', c);
      return false;
    }
  }
}

bool QvSFImage::scanValue(QvReader& reader) {
  int32_t w, h, n;
  if (!reader.scanInt(w) || !reader.scanInt(h) || !reader.scanInt(n)) return false;
  const int64_t pixels = int64_t{w} * h;
  // Every pixel number takes at least one byte of the file.
  if (w < 0 || h < 0 || n < 0 || n > 4 || (pixels > 0 && n == 0) ||
      static_cast<uint64_t>(pixels) > reader.bytesLeft()) {
    reportReadError(&reader, "Illegal QvSFImage size %d x %d, %d components", w, h, n);
    return false;
  }
  width = w;
  height = h;
  components = n;
  bytes.assign(static_cast<size_t>(pixels * n), 0);
  for (int64_t p = 0; p < pixels; ++p) {
    uint32_t number;
    if (!reader.scanUint(number)) return false;
    for (int k = 0; k < n; ++k)
      bytes[static_cast<size_t>(p * n + k)] = static_cast<uint8_t>(number >> (8 * (n - 1 - k)));
  }
  return true;
}

bool QvMField::scanValue(QvReader& reader) {
  char c = 0;
  const bool got = reader.nextNonBlank(c);
  if (!got || c != '[') {
    if (got) reader.unreadChar(c);
    resize(1);
    return scanElement(reader, 0);
  }
  if (!reader.nextNonBlank(c)) {
    reportReadError(&reader, "Couldn't read value %d of field", 1);
    return false;
  }
  if (c == ']') {
    resize(0);
    return true;
  }
  reader.unreadChar(c);
  for (size_t i = 0;;) {
    if (i >= count_) resize(i + 1);
    if (!scanElement(reader, i)) {
      reportReadError(&reader, "Couldn't read value %zu of field", i + 1);
      return false;
    }
    ++i;
    if (!reader.nextNonBlank(c)) {
      reportReadError(&reader, "Couldn't read value %zu of field", i + 1);
      return false;
    }
    if (c == ']') {
      if (i < count_) resize(i);
      return true;
    }
    reader.unreadChar(c);
  }
}

template <class T, int N>
bool QvMFNumbers<T, N>::scanElement(QvReader& reader, size_t index) {
  T* v = values.data() + index * N;
  for (int k = 0; k < N; ++k) {
    bool ok;
    if constexpr (std::is_same_v<T, float>)
      ok = reader.scanFloat(v[k]);
    else
      ok = reader.scanInt(v[k]);
    if (!ok) return false;
  }
  return true;
}

template class QvMFNumbers<float, 1>;
template class QvMFNumbers<int32_t, 1>;
template class QvMFNumbers<float, 2>;
template class QvMFNumbers<float, 3>;

bool QvMFString::scanElement(QvReader& reader, size_t index) { return reader.scanText(values[index]); }

std::unique_ptr<QvField> createFieldOfType(std::string_view t) {
  if (t == "MFColor") return std::make_unique<QvMFColor>();
  if (t == "MFFloat") return std::make_unique<QvMFFloat>();
  if (t == "MFLong") return std::make_unique<QvMFLong>();
  if (t == "MFString") return std::make_unique<QvMFString>();
  if (t == "MFVec2f") return std::make_unique<QvMFVec2f>();
  if (t == "MFVec3f") return std::make_unique<QvMFVec3f>();
  if (t == "SFBitMask") return std::make_unique<QvSFBitMask>();
  if (t == "SFBool") return std::make_unique<QvSFBool>();
  if (t == "SFColor") return std::make_unique<QvSFColor>();
  if (t == "SFEnum") return std::make_unique<QvSFEnum>();
  if (t == "SFFloat") return std::make_unique<QvSFFloat>();
  if (t == "SFImage") return std::make_unique<QvSFImage>();
  if (t == "SFLong") return std::make_unique<QvSFLong>();
  if (t == "SFMatrix") return std::make_unique<QvSFMatrix>();
  if (t == "SFRotation") return std::make_unique<QvSFRotation>();
  if (t == "SFString") return std::make_unique<QvSFString>();
  if (t == "SFVec2f") return std::make_unique<QvSFVec2f>();
  if (t == "SFVec3f") return std::make_unique<QvSFVec3f>();
  return nullptr;
}
