// Reading the nodes that list-holding nodes hold: the child loop of VRML 1.0,
// the keyword loop of VRML 2.0 grouping nodes, the node-valued fields of
// Shape, Appearance and the geometry sets, and the files of Inline nodes.
#include <initializer_list>
#include <string_view>

#include "vrml/vrml_nodes.h"
#include "vrml/vrml_parse.h"

namespace {

QvAtom word(const char* s) { return QvAtom::intern(s); }

bool isVersion(QvReader& in, float v) { return in.fileVersion() == v; }

// Puts a scanned name back; the empty name stands for nothing.
void unreadName(QvReader& in, QvAtom name) {
  if (!name.empty()) in.unreadText(name.view());
}

bool isOneOf(QvAtom name, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (name == word(w)) return true;
  return false;
}

// Drops one ']' standing next; anything else is put back.
void dropBracket(QvReader& in) {
  char c = 0;
  if (in.nextNonBlank(c) && c != ']') in.unreadChar(c);
}

// VRML 1.0: nodes up to the first place where none stands.
bool childLoop(QvReader& in, QvNodeList& list, bool drop) {
  for (;;) {
    QvNode* node = nullptr;
    if (!parseNode(in, node)) return false;
    if (node == nullptr) {
      if (drop) dropBracket(in);
      return true;
    }
    list.appendNode(node);
  }
}

// After the fields of a VRML 2.0 body: true when the body goes on with one of
// the keywords (put back) or ends here ('}' put back, *ends set). A name of
// neither kind, a stray character and the end of the input fail the node.
bool afterFields(QvReader& in, std::initializer_list<const char*> keywords, bool drop,
                 bool* ends) {
  *ends = false;
  QvAtom name;
  if (!in.scanName(name, true)) return false;
  if (!name.empty()) {
    if (isOneOf(name, keywords) || name == word("ROUTE")) {
      in.unreadText(name.view());
      return true;
    }
    reportReadError(&in, "Unknown field \"%s\"", name.c_str());
    return false;
  }
  char c = 0;
  if (!in.nextNonBlank(c)) {
    reportReadError(&in, "Expected '%c'; got EOF", '}');
    return false;
  }
  if (c == '}') {
    in.unreadChar(c);
    *ends = true;
    return true;
  }
  if (c == ']' && drop) return true;
  reportReadError(&in, "Expected '%c'; got '%c'", '}', c);
  return false;
}

// VRML 2.0: fields of table and node lists after keyword, in any order, up
// to the closing brace of the body (left for the caller). With collision set,
// "proxy" introduces one node as well.
bool keywordLoop(QvReader& in, QvNode& node, QvNodeList& list, const char* keyword,
                 QvFieldTable& table, bool drop, bool collision = false) {
  const QvAtom key = word(keyword);
  bool inList = false;
  bool result = true;
  for (;;) {
    if (!inList) {
      QvAtom name;
      if (!in.scanName(name, true)) return false;
      if (name == key) {
        inList = true;
        QvAtom next;
        if (!in.scanName(next, true)) return false;
        if (next == word("USE") || next == word("DEF") || isBuiltInTypeName(next) ||
            (!next.empty() && in.lookupName(next) != nullptr)) {
          in.unreadText(next.view());  // a single node without brackets
        } else {
          char c = 0;
          if (!in.nextNonBlank(c)) {
            reportReadError(&in, "Expected '%c'; got EOF", '[');
            result = false;
          } else if (c != '[') {
            reportReadError(&in, "Expected '%c'; got '%c'", '[', c);
            result = false;
          }
        }
        continue;
      }
      if (name == word("ROUTE")) {
        skipRouteStatement(in);
        continue;
      }
      if (collision && name == word("proxy")) {
        QvNode* child = nullptr;
        if (!parseNode(in, child)) return false;
        if (child == nullptr) return result;
        list.appendNode(child);
        continue;
      }
      unreadName(in, name);
      if (!table.readFields(in, node, false)) return false;
      bool ends = false;
      if (collision) {
        if (!afterFields(in, {keyword, "proxy"}, drop, &ends)) return false;
      } else if (!afterFields(in, {keyword}, drop, &ends)) {
        return false;
      }
      if (ends) return result;
      continue;
    }
    QvNode* child = nullptr;
    const bool ok = parseNode(in, child);
    if (ok && child == nullptr) {
      dropBracket(in);
      return result;
    }
    if (child != nullptr && ok) list.appendNode(child);
    char c = 0;
    if (in.nextNonBlank(c)) {
      if (c == ']')
        inList = false;
      else
        in.unreadChar(c);
    }
  }
}

// Shape, Appearance, PointSet: nodes, each after its keyword or without one.
bool nodeFieldLoop(QvReader& in, QvNodeList& list, std::initializer_list<const char*> keywords) {
  for (;;) {
    QvAtom name;
    if (!in.scanName(name, true)) return false;
    if (!isOneOf(name, keywords)) unreadName(in, name);
    QvNode* node = nullptr;
    if (!parseNode(in, node)) {
      char c = 0;
      if (in.nextNonBlank(c)) in.unreadChar(c);
      return true;
    }
    if (node == nullptr) return true;
    list.appendNode(node);
  }
}

// IndexedFaceSet, IndexedLineSet: fields of their own table and node-valued
// fields after their keywords, in any order.
bool geometryLoop(QvReader& in, QvNode& node, QvNodeList& list,
                  std::initializer_list<const char*> keywords) {
  for (;;) {
    QvAtom name;
    if (!in.scanName(name, true)) return false;
    if (name == word("ROUTE")) {
      skipRouteStatement(in);
      continue;
    }
    if (isOneOf(name, keywords)) {
      QvNode* child = nullptr;
      if (!parseNode(in, child)) return false;
      if (child == nullptr) return true;
      list.appendNode(child);
      continue;
    }
    unreadName(in, name);
    if (!node.fieldTable()->readFields(in, node, false)) return false;
    bool ends = false;
    if (!afterFields(in, keywords, false, &ends)) return false;
    if (ends) return true;
  }
}

// The top-level nodes of the file just opened, up to its end.
void readOpenedFile(QvReader& in, QvNodeList& list) {
  while (!in.atEnd()) {
    QvNode* node = nullptr;
    const bool ok = parseNode(in, node);
    if (!ok) continue;
    if (node == nullptr) break;
    list.appendNode(node);
  }
}

}  // namespace

bool QvListNode::readBody(QvReader& in) {
  QvFieldTable& table = *fieldTable();
  if (!builtIn()) {
    QvAtom name;
    if (in.scanName(name, true)) {
      if (name == word("fields")) {
        if (!table.readFieldSpecs(in, *this)) {
          reportReadError(&in, "Bad field declarations for node");
          return false;
        }
      } else {
        unreadName(in, name);
      }
    }
  }
  if (!table.readFields(in, *this, false)) return false;
  return readChildNodes(in);
}

bool QvGroup::readChildNodes(QvReader& in) {
  if (isVersion(in, 2.0f))
    return keywordLoop(in, *this, children_, "children", QvGroup::nodeClass().table, true);
  return childLoop(in, children_, true);
}

bool QvTransform::readChildNodes(QvReader& in) {
  if (isVersion(in, 2.0f)) return keywordLoop(in, *this, children_, "children", *fieldTable(), false);
  return childLoop(in, children_, true);
}

bool QvSwitch::readChildNodes(QvReader& in) {
  if (isVersion(in, 2.0f)) return keywordLoop(in, *this, children_, "choice", *fieldTable(), true);
  return childLoop(in, children_, true);
}

bool QvLOD::readChildNodes(QvReader& in) {
  if (isVersion(in, 2.0f)) return keywordLoop(in, *this, children_, "level", *fieldTable(), true);
  return childLoop(in, children_, false);
}

bool QvAnchor::readChildNodes(QvReader& in) {
  if (!isVersion(in, 2.0f)) return true;
  return keywordLoop(in, *this, children_, "children", *fieldTable(), true);
}

bool QvWWWAnchor::readChildNodes(QvReader& in) { return childLoop(in, children_, true); }

bool QvCollision::readChildNodes(QvReader& in) {
  return keywordLoop(in, *this, children_, "children", *fieldTable(), true, true);
}

bool QvBillboard::readChildNodes(QvReader& in) {
  return keywordLoop(in, *this, children_, "children", *fieldTable(), true);
}

bool QvShape::readChildNodes(QvReader& in) {
  if (isVersion(in, 1.0f)) {
    reportReadError(&in, "'Shape' node not defined int VRML 1.0");
    return false;
  }
  return nodeFieldLoop(in, children_, {"geometry", "appearance"});
}

bool QvAppearance::readChildNodes(QvReader& in) {
  return nodeFieldLoop(in, children_, {"material", "texture", "textureTransform"});
}

bool QvIndexedFaceSet::readChildNodes(QvReader& in) {
  if (isVersion(in, 1.0f)) return true;
  return geometryLoop(in, *this, children_, {"color", "coord", "normal", "texCoord"});
}

bool QvIndexedLineSet::readChildNodes(QvReader& in) {
  if (isVersion(in, 1.0f)) return true;
  return geometryLoop(in, *this, children_, {"color", "coord"});
}

bool QvPointSet::readChildNodes(QvReader& in) {
  if (!isVersion(in, 2.0f)) return true;
  return nodeFieldLoop(in, children_, {"coord", "color"});
}

bool QvProto::readChildNodes(QvReader& in) {
  for (;;) {
    QvNode* node = nullptr;
    if (!parseNode(in, node)) return false;
    if (node == nullptr) {
      dropBracket(in);
      return true;
    }
    children_.appendNode(node);
  }
}

bool QvInline::readBody(QvReader& in) {
  if (fieldTable()->readFields(in, *this, false) && url.count() > 0)
    readInlineFile(in, url.values[0].view(), *this);
  return true;
}

bool QvInline::readChildNodes(QvReader& in) {
  readOpenedFile(in, children_);
  return true;
}

bool QvWWWInline::readBody(QvReader& in) {
  if (fieldTable()->readFields(in, *this, false)) readInlineFile(in, name.value.view(), *this);
  return true;
}

bool QvWWWInline::readChildNodes(QvReader& in) {
  readOpenedFile(in, children_);
  return true;
}

bool QvTexture2::readBody(QvReader& in) {
  const bool ok = QvNode::readBody(in);
  bool image_ok = true;
  if (ok && !filename.defaulted()) {
    image_ok = readImage();
    image.setDefaulted(true);
  }
  return ok && image_ok;
}
