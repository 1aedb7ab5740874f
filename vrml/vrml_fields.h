// VRML field classes: one class per field type, single-valued (QvSField) or
// multi-valued (QvMField). A field is a member of its node (or owned by an
// unknown node) and reads its value from the reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "vrml/vrml_input.h"

class QvNode;
struct QvEnumType;

class QvField {
 public:
  QvField() = default;
  virtual ~QvField() = default;
  QvField(const QvField&) = delete;
  QvField& operator=(const QvField&) = delete;

  // Sets defaulted and records the container node.
  void attach(QvNode* node);
  // Clears defaulted, then scanValue; a failure reports
  // "Couldn't read value for field \"%s\"".
  bool readNamedValue(QvReader& reader, QvAtom field_name);
  virtual bool scanValue(QvReader& reader) = 0;

  bool defaulted() const { return (flags_ & 1u) != 0; }
  void setDefaulted(bool on) { flags_ = on ? (flags_ | 1u) : (flags_ & ~1u); }
  QvNode* container() const { return container_; }

 private:
  uint32_t flags_ = 1;
  QvNode* container_ = nullptr;
};

class QvSField : public QvField {};

class QvSFBool : public QvSField {
 public:
  bool scanValue(QvReader& reader) override;
  int32_t value = 0;
};

class QvSFFloat : public QvSField {
 public:
  bool scanValue(QvReader& reader) override;
  float value = 0;
};

class QvSFLong : public QvSField {
 public:
  bool scanValue(QvReader& reader) override;
  int32_t value = 0;
};

class QvSFVec2f : public QvSField {
 public:
  bool scanValue(QvReader& reader) override;
  float value[2] = {};
};

class QvSFVec3f : public QvSField {
 public:
  bool scanValue(QvReader& reader) override;
  float value[3] = {};
};

class QvSFColor : public QvSField {
 public:
  bool scanValue(QvReader& reader) override;
  float value[3] = {};  // red, green, blue
};

class QvSFRotation : public QvSField {
 public:
  bool scanValue(QvReader& reader) override;
  float value[4] = {0, 0, 1, 0};  // axis x, y, z, then the angle
};

class QvSFMatrix : public QvSField {
 public:
  bool scanValue(QvReader& reader) override;
  float value[16] = {};  // in the order written
};

class QvSFString : public QvSField {
 public:
  bool scanValue(QvReader& reader) override;
  QvText value;
};

// The allowed words come from the node's field table (QvFieldTable::enumType).
class QvSFEnum : public QvSField {
 public:
  bool scanValue(QvReader& reader) override;
  void setEnumType(const QvEnumType* type) { type_ = type; }
  // The value of the first allowed word equal to name.
  bool lookupEnum(QvAtom name, int32_t& value) const;
  int32_t value = 0;

 protected:
  const QvEnumType* type_ = nullptr;
};

// As QvSFEnum; the value is an or of word values: WORD or ( A | B ).
class QvSFBitMask : public QvSFEnum {
 public:
  bool scanValue(QvReader& reader) override;
};

// width x height pixels of components bytes each, the most significant byte
// of each pixel number first, rows in file order. Sizes are checked: no
// negative size, 1 to 4 components, no more pixels than bytes left in the
// file.
class QvSFImage : public QvSField {
 public:
  bool scanValue(QvReader& reader) override;
  int32_t width = 0;
  int32_t height = 0;
  int32_t components = 0;
  std::vector<uint8_t> bytes;
};

// Multi-value fields: count() entries. Constructed with one entry; the
// bracketed list reader grows the array geometrically and trims it to the
// number of values read.
class QvMField : public QvField {
 public:
  bool scanValue(QvReader& reader) override;
  size_t count() const { return count_; }
  // Entries up to the old count keep their values, new ones are zero or empty.
  void resize(size_t n) {
    if (n != count_) reallocValues(n);
  }

 protected:
  virtual void reallocValues(size_t n) = 0;
  virtual bool scanElement(QvReader& reader, size_t index) = 0;
  size_t count_ = 0;
};

// Number arrays: N numbers of type T per entry, stored flat.
template <class T, int N>
class QvMFNumbers : public QvMField {
 public:
  static constexpr int kPerEntry = N;
  QvMFNumbers() { QvMFNumbers::reallocValues(1); }
  // Entry i starts at values[i * N].
  std::vector<T> values;
  // Replaces the values (a multiple of N numbers).
  void setValues(std::initializer_list<T> v) {
    values.assign(v);
    count_ = values.size() / N;
  }

 protected:
  void reallocValues(size_t n) override {
    if (n == count_ + 1 && values.size() == count_ * N) {
      for (int k = 0; k < N; ++k) values.push_back(T{});  // the list reader's growth
    } else {
      values.resize(n * N);
    }
    count_ = n;
  }
  bool scanElement(QvReader& reader, size_t index) override;
};

class QvMFFloat : public QvMFNumbers<float, 1> {};
class QvMFLong : public QvMFNumbers<int32_t, 1> {};
class QvMFVec2f : public QvMFNumbers<float, 2> {};
class QvMFVec3f : public QvMFNumbers<float, 3> {};
class QvMFColor : public QvMFNumbers<float, 3> {};

class QvMFString : public QvMField {
 public:
  QvMFString() { QvMFString::reallocValues(1); }
  std::vector<QvText> values;

 protected:
  void reallocValues(size_t n) override {
    values.resize(n);
    count_ = n;
  }
  bool scanElement(QvReader& reader, size_t index) override;
};

// A new field of the named type ("MFColor" ... "SFVec3f"); null for others.
std::unique_ptr<QvField> createFieldOfType(std::string_view type_name);
