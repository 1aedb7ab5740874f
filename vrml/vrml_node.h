// The VRML node framework: the node base with its reference count and name,
// the program-wide name index, the reference-holding node list, and the
// per-class field table that finds a field by name and reads its value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "vrml/vrml_fields.h"
#include "vrml/vrml_input.h"

class QvNode;
class QvFieldTable;
class QvTraversalState;

// A list of nodes holding one reference on each entry (null entries allowed).
class QvNodeList {
 public:
  QvNodeList() = default;
  ~QvNodeList() { truncate(0); }
  QvNodeList(const QvNodeList&) = delete;
  QvNodeList& operator=(const QvNodeList&) = delete;
  void appendNode(QvNode* node);
  // Releases the entries from index n on.
  void truncate(size_t n);
  size_t count() const { return nodes_.size(); }
  QvNode* operator[](size_t i) const { return nodes_[i]; }
  int indexOf(const QvNode* node) const;

 private:
  std::vector<QvNode*> nodes_;
};

// An enum type of a field table: value names and their numbers in the order
// declared. Names may repeat; a lookup takes the first match.
struct QvEnumType {
  QvAtom name;
  std::vector<int32_t> values;
  std::vector<QvAtom> names;
};

class QvNode {
 public:
  QvNode() = default;
  virtual ~QvNode();
  QvNode(const QvNode&) = delete;
  QvNode& operator=(const QvNode&) = delete;

  virtual QvFieldTable* fieldTable() = 0;
  // Reads the body between the braces: an optional "fields" list, then field
  // name and value pairs, an unknown name being an error.
  virtual bool readBody(QvReader& reader);
  // The nodes held, for classes that hold any; null otherwise.
  virtual QvNodeList* childList() { return nullptr; }
  virtual bool readChildNodes(QvReader& reader);
  // Walks the node (and its children) keeping the state up to date; the
  // base class only writes its trace line (nodes of unknown types).
  virtual void traverse(QvTraversalState& state);
  // Converts a shape or a light; nothing for other classes.
  virtual void toModel(QvTraversalState&) {}
  size_t childCount() {
    auto* l = childList();
    return l ? l->count() : 0;
  }
  QvNode* child(size_t i) { return (*childList())[i]; }

  void retain() { ++ref_count_; }
  // Destroys the node when the last reference goes.
  void release();
  int refCount() const { return ref_count_; }

  QvAtom nodeName() const { return name_; }
  // Names the node; a name that does not start with a letter or '_' gets a
  // leading '_', and characters that are not name-safe become '_'. The node
  // is entered in the name index under the cleaned name.
  void assignName(QvAtom name);
  bool builtIn() const { return built_in_; }

  // Fields owned by the node itself (those an unknown node declares in its
  // "fields" list); found through the table by their slot.
  size_t adoptField(std::unique_ptr<QvField> field);
  QvField* ownedField(size_t slot) const { return owned_fields_[slot].get(); }

 protected:
  bool built_in_ = true;

 private:
  QvAtom name_;
  int ref_count_ = 0;
  std::vector<std::unique_ptr<QvField>> owned_fields_;
};

// The program-wide index from a node name to the nodes bearing it (no
// references held).
void enterName(QvNode* node, QvAtom name);
void removeName(QvNode* node, QvAtom name);
// The nodes now bearing name (null when it was never entered).
const std::vector<QvNode*>* nodesNamed(QvAtom name);

// A field declaration: the name and how the field is found in a node, a
// pointer-to-member for the fields of a class, a slot for owned fields.
struct QvFieldDecl {
  QvAtom name;
  QvField* (*access)(QvNode& node, size_t slot);
  size_t slot;
};

namespace qv_detail {
template <class M>
struct MemberOf;
template <class C, class F>
struct MemberOf<F C::*> {
  using Class = C;
  using Field = F;
};
template <auto M>
QvField* access_member(QvNode& node, size_t) {
  using C = typename MemberOf<decltype(M)>::Class;
  return &(static_cast<C&>(node).*M);
}
QvField* access_owned(QvNode& node, size_t slot);
}  // namespace qv_detail

class QvFieldTable {
 public:
  // Declares the field member M (&Class::member) under name.
  template <auto M>
  void declareField(const char* name) {
    static_assert(std::is_base_of_v<QvField, typename qv_detail::MemberOf<decltype(M)>::Field>);
    static_assert(std::is_base_of_v<QvNode, typename qv_detail::MemberOf<decltype(M)>::Class>);
    decls_.push_back({QvAtom::intern(name), &qv_detail::access_member<M>, 0});
  }
  // Declares the node's owned field in slot under name.
  void declareOwnedField(QvAtom name, size_t slot) {
    decls_.push_back({name, &qv_detail::access_owned, slot});
  }
  // Type and value names are trimmed of surrounding white space.
  void declareEnumValue(std::string_view type_name, std::string_view value_name, int32_t value);
  // Null when absent. Stays valid while the table lives.
  const QvEnumType* enumType(std::string_view type_name) const;

  size_t fieldCount() const { return decls_.size(); }
  QvAtom fieldName(size_t i) const { return decls_[i].name; }
  QvField* fieldOf(QvNode& node, size_t i) const { return decls_[i].access(node, decls_[i].slot); }
  // The field declared under name in node, or null.
  QvField* findField(QvNode& node, QvAtom name) const;

  // Reads the list after "fields"; an unknown node with no declarations yet
  // gets them (fields it owns), anyone else reads and drops a one-entry list.
  bool readFieldSpecs(QvReader& reader, QvNode& node);
  // Field name and value pairs up to the first name that is no field: an
  // error with unknown_is_error ("Unknown field \"%s\""), else put back.
  bool readFields(QvReader& reader, QvNode& node, bool unknown_is_error);
  bool readOneField(QvReader& reader, QvNode& node, QvAtom name, bool& found);
  // Consumes ROUTE statements (the caller has put the word ROUTE back).
  static void skipRoutes(QvReader& reader);
  // Consumes one statement after its word ROUTE: node.event TO node.event
  // (the word TO whatever it says); false where it stops short.
  static bool skipRoute(QvReader& reader);

 private:
  std::vector<QvFieldDecl> decls_;
  std::vector<std::unique_ptr<QvEnumType>> enums_;
};

// A class's field table, filled by the first instance constructed.
struct QvNodeClass {
  QvFieldTable table;
  bool declaring = true;
  bool made = false;
  // Called first in each constructor: true while the first instance runs.
  bool begin() {
    if (made) declaring = false;
    made = true;
    return declaring;
  }
};

// Declares (first instance only) and attaches the field member M of node.
template <auto M>
void qv_add_field(QvNodeClass& cls, QvNode* node, const char* name) {
  using C = typename qv_detail::MemberOf<decltype(M)>::Class;
  if (cls.declaring) cls.table.declareField<M>(name);
  (static_cast<C*>(node)->*M).attach(node);
}
