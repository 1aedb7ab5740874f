#include "vrml/vrml_node.h"

#include <algorithm>
#include <cinttypes>
#include <string>

// ---------------------------------------------------------------- node list

void QvNodeList::appendNode(QvNode* node) {
  nodes_.push_back(node);
  if (node) node->retain();
}

void QvNodeList::truncate(size_t n) {
  while (nodes_.size() > n) {
    QvNode* node = nodes_.back();
    nodes_.pop_back();
    if (node) node->release();
  }
}

int QvNodeList::indexOf(const QvNode* node) const {
  const auto it = std::find(nodes_.begin(), nodes_.end(), node);
  return it == nodes_.end() ? -1 : static_cast<int>(it - nodes_.begin());
}

// ---------------------------------------------------------------- name index

namespace {

using NameIndex = QvHashMap<std::vector<QvNode*>>;

NameIndex& name_index() {
  static NameIndex* index = new NameIndex(251);  // lives until the process ends
  return *index;
}

}  // namespace

void enterName(QvNode* node, QvAtom name) {
  NameIndex& index = name_index();
  std::vector<QvNode*>* nodes = index.lookup(name);
  if (!nodes) {
    nodes = new std::vector<QvNode*>;
    index.insert(name, nodes);
  }
  nodes->push_back(node);
}

void removeName(QvNode* node, QvAtom name) {
  std::vector<QvNode*>* nodes = name_index().lookup(name);
  if (nodes) {
    const auto it = std::find(nodes->begin(), nodes->end(), node);
    if (it != nodes->end()) {
      nodes->erase(it);
      return;
    }
  }
  reportDebugError("QvNode::removeName", "Name \"%s\" (node %" PRIxPTR ") is not in dictionary", name.c_str(),
                   reinterpret_cast<uintptr_t>(node));
}

const std::vector<QvNode*>* nodesNamed(QvAtom name) { return name_index().lookup(name); }

// ---------------------------------------------------------------- node

QvNode::~QvNode() {
  if (!name_.empty()) removeName(this, name_);
}

void QvNode::release() {
  if (ref_count_-- == 1) delete this;
}

void QvNode::assignName(QvAtom name) {
  if (!name_.empty()) removeName(this, name_);
  name_ = QvAtom();
  const std::string_view s = name.view();
  bool clean = s.empty() || qv_is_name_start(static_cast<unsigned char>(s[0]));
  for (size_t i = 1; clean && i < s.size(); ++i) clean = qv_is_name_safe(static_cast<unsigned char>(s[i]));
  if (clean) {
    name_ = name;
  } else {
    std::string cleaned;
    if (!qv_is_name_start(static_cast<unsigned char>(s[0]))) cleaned.push_back('_');
    for (char c : s) cleaned.push_back(qv_is_name_safe(static_cast<unsigned char>(c)) ? c : '_');
    name_ = QvAtom::intern(cleaned);
  }
  if (!name_.empty()) enterName(this, name_);
}

size_t QvNode::adoptField(std::unique_ptr<QvField> field) {
  owned_fields_.push_back(std::move(field));
  return owned_fields_.size() - 1;
}

QvField* qv_detail::access_owned(QvNode& node, size_t slot) { return node.ownedField(slot); }

bool QvNode::readBody(QvReader& reader) {
  QvAtom word;
  if (reader.scanName(word)) {
    if (word.view() == "fields") {
      if (!fieldTable()->readFieldSpecs(reader, *this)) {
        reportReadError(&reader, "Bad field declarations for node");
        return false;
      }
    } else if (!word.empty()) {
      reader.unreadText(word.view());
    }
  }
  return fieldTable()->readFields(reader, *this, true);
}

bool QvNode::readChildNodes(QvReader&) { return true; }

// ---------------------------------------------------------------- field table

static std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || (s.front() >= '\t' && s.front() <= '\r'))) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r'))) s.remove_suffix(1);
  return s;
}

void QvFieldTable::declareEnumValue(std::string_view type_name, std::string_view value_name, int32_t value) {
  const QvAtom type = QvAtom::intern(trimmed(type_name));
  QvEnumType* e = nullptr;
  for (auto& t : enums_)
    if (t->name == type) e = t.get();
  if (!e) {
    enums_.push_back(std::make_unique<QvEnumType>());
    e = enums_.back().get();
    e->name = type;
  }
  e->values.push_back(value);
  e->names.push_back(QvAtom::intern(trimmed(value_name)));
}

const QvEnumType* QvFieldTable::enumType(std::string_view type_name) const {
  const QvAtom type = QvAtom::intern(trimmed(type_name));
  for (const auto& t : enums_)
    if (t->name == type) return t.get();
  return nullptr;
}

QvField* QvFieldTable::findField(QvNode& node, QvAtom name) const {
  for (size_t i = 0; i < decls_.size(); ++i)
    if (decls_[i].name == name) return fieldOf(node, i);
  return nullptr;
}

bool QvFieldTable::readOneField(QvReader& reader, QvNode& node, QvAtom name, bool& found) {
  QvField* field = findField(node, name);
  found = field != nullptr;
  return !field || field->readNamedValue(reader, name);
}

bool QvFieldTable::readFields(QvReader& reader, QvNode& node, bool unknown_is_error) {
  if (decls_.empty()) return true;
  QvAtom name;
  if (!reader.scanName(name) || name.empty()) return true;
  for (;;) {
    if (name.view() == "ROUTE") {
      reader.unreadText(name.view());
      skipRoutes(reader);
      if (!reader.scanName(name) || name.empty()) return true;
      continue;
    }
    bool found;
    if (!readOneField(reader, node, name, found)) return false;
    if (!found) {
      if (unknown_is_error) {
        reportReadError(&reader, "Unknown field \"%s\"", name.c_str());
        return false;
      }
      reader.unreadText(name.view());
      return true;
    }
    if (!reader.scanName(name) || name.empty()) return true;
  }
}

// A node or event name of a ROUTE statement: node names may hold '-' and '+',
// so the name runs up to a blank, a period or a character no name holds.
static bool scan_route_name(QvReader& reader) {
  if (!reader.skipBlanks()) return false;
  size_t n = 0;
  char c;
  while (reader.nextChar(c)) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 0x7f || std::string_view("\"#',.[\\]{}").find(c) != std::string_view::npos) {
      reader.unreadChar(c);
      break;
    }
    ++n;
  }
  return n > 0;
}

bool QvFieldTable::skipRoute(QvReader& reader) {
  char c;
  QvAtom to;
  return scan_route_name(reader) && reader.nextNonBlank(c) && c == '.' && scan_route_name(reader) &&
         reader.scanName(to) && !to.empty() && scan_route_name(reader) && reader.nextNonBlank(c) &&
         c == '.' && scan_route_name(reader);
}

void QvFieldTable::skipRoutes(QvReader& reader) {
  QvAtom word;
  if (!reader.scanName(word)) return;
  while (!word.empty()) {
    if (!skipRoute(reader) || !reader.scanName(word)) return;
    if (!word.empty()) reader.unreadText(word.view());
    if (word.view() != "ROUTE") return;
    reader.scanName(word);
  }
}

bool QvFieldTable::readFieldSpecs(QvReader& reader, QvNode& node) {
  char c;
  if (!reader.nextNonBlank(c) || c != '[') return false;
  if (!reader.nextNonBlank(c)) return false;
  if (c == ']') return true;
  reader.unreadChar(c);
  const bool adding = !node.builtIn() && decls_.empty();
  QvAtom type;
  if (!reader.scanName(type) || type.empty()) return false;
  for (;;) {
    QvAtom name;
    if (!reader.scanName(name) || name.empty()) return false;
    if (adding) {
      std::unique_ptr<QvField> field = createFieldOfType(type.view());
      if (!field) {
        reportReadError(&reader, "Unknown field type \"%s\"", type.c_str());
        return false;
      }
      field->attach(&node);
      declareOwnedField(name, node.adoptField(std::move(field)));
    }
    if (!reader.nextNonBlank(c)) return false;
    if (c == ']') return true;
    if (node.builtIn()) return false;
    reader.unreadChar(c);
    if (!reader.scanName(type) || type.empty()) return false;
  }
}
