#include "app/jewelry_db.h"

// The narrow-text entries, also where the toolkit defines UNICODE.
#pragma push_macro("UNICODE")
#undef UNICODE
#include <sql.h>
#include <sqlext.h>
#pragma pop_macro("UNICODE")

#include <dlfcn.h>

#include <charconv>
#include <cmath>
#include <deque>
#include <functional>
#include <system_error>

#include "model/temp_files.h"
#include "transform/model_utils.h"

namespace fs = std::filesystem;

namespace {

void trace(const std::string& text) { syslog_write(text.c_str()); }

// The first diagnostic record of a handle.
std::string diagnostic(SQLSMALLINT kind, SQLHANDLE handle) {
  SQLCHAR state[6] = {};
  SQLCHAR text[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRec(kind, handle, 1, state, &native, text, sizeof text, &len))) return {};
  return std::string(reinterpret_cast<const char*>(state)) + " " + reinterpret_cast<const char*>(text);
}

// The driver manager's environment, made once and kept for the process.
// The configuration library stays loaded with it: drivers load it for each
// connection otherwise, and its cache of the ini files would be dropped
// unfreed at each unload.
SQLHENV odbc_environment() {
  static const SQLHENV env = [] {
    dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
    SQLHENV e = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e))) return SQLHENV(SQL_NULL_HANDLE);
    SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(SQL_OV_ODBC3)), 0);
    return e;
  }();
  return env;
}

// One connection, closed and freed on the way out.
class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (dbc_) {
      if (connected_) {
        if (in_transaction_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        SQLDisconnect(dbc_);
      }
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
  }

  bool Open(const std::string& connect) {
    trace("Call jewelry_db.OpenEx( _T(\"" + connect + "\"));");
    const bool ok = Connect(connect);
    trace(std::string(ok ? "Ok" : "Failed") + " jewelry_db.OpenEx( _T(\"" + connect + "\"));");
    return ok;
  }
  bool BeginTransaction() {
    in_transaction_ = SQL_SUCCEEDED(SQLSetConnectAttr(
        dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(SQL_AUTOCOMMIT_OFF)), 0));
    if (!in_transaction_) error_ = diagnostic(SQL_HANDLE_DBC, dbc_);
    return in_transaction_;
  }
  bool Commit() {
    const SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
    if (!SQL_SUCCEEDED(r)) {
      error_ = diagnostic(SQL_HANDLE_DBC, dbc_);
      return false;
    }
    in_transaction_ = false;
    return true;
  }
  SQLHDBC handle() const { return dbc_; }
  const std::string& error() const { return error_; }

 private:
  bool Connect(const std::string& connect) {
    const SQLHENV env = odbc_environment();
    if (!env || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc_))) return false;
    std::string in = connect;
    SQLCHAR out[1024];
    SQLSMALLINT out_len = 0;
    const SQLRETURN r = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                                         static_cast<SQLSMALLINT>(in.size()), out, sizeof out, &out_len,
                                         SQL_DRIVER_NOPROMPT);
    connected_ = SQL_SUCCEEDED(r);
    if (!connected_) error_ = diagnostic(SQL_HANDLE_DBC, dbc_);
    return connected_;
  }

  SQLHDBC dbc_ = SQL_NULL_HANDLE;
  bool connected_ = false;
  bool in_transaction_ = false;
  std::string error_;
};

// One prepared statement with its bound values; the values live as long as
// the statement.
class Statement {
 public:
  explicit Statement(Connection& c) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, c.handle(), &stmt_))) stmt_ = SQL_NULL_HANDLE;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() {
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  }

  // Prepares, binds the values in order and executes.
  bool Run(const std::string& sql, const std::vector<std::string>& texts, const std::vector<double>& numbers = {}) {
    if (!stmt_) return false;
    std::string text = sql;
    result_ = SQLPrepare(stmt_, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
    SQLUSMALLINT n = 0;
    for (const std::string& t : texts) {
      if (!SQL_SUCCEEDED(result_)) break;
      std::string& buf = texts_.emplace_back(t);
      SQLLEN& len = lengths_.emplace_back(static_cast<SQLLEN>(buf.size()));
      result_ = SQLBindParameter(stmt_, ++n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                 buf.empty() ? 1 : buf.size(), 0, buf.data(), static_cast<SQLLEN>(buf.size()), &len);
    }
    for (double v : numbers) {
      if (!SQL_SUCCEEDED(result_)) break;
      double& d = numbers_.emplace_back(v);
      result_ = SQLBindParameter(stmt_, ++n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &d, 0, nullptr);
    }
    if (SQL_SUCCEEDED(result_)) result_ = SQLExecute(stmt_);
    // A searched DELETE or UPDATE that met no row answers SQL_NO_DATA.
    if (result_ == SQL_NO_DATA) result_ = SQL_SUCCESS;
    if (!SQL_SUCCEEDED(result_)) error_ = diagnostic(SQL_HANDLE_STMT, stmt_);
    return SQL_SUCCEEDED(result_);
  }
  bool Fetch() { return SQL_SUCCEEDED(SQLFetch(stmt_)); }
  // The column (from 1) of the current row as text; empty for NULL.
  std::string Text(SQLUSMALLINT column) {
    std::string out;
    char buf[256];
    for (;;) {
      SQLLEN len = 0;
      const SQLRETURN r = SQLGetData(stmt_, column, SQL_C_CHAR, buf, sizeof buf, &len);
      if (r == SQL_NO_DATA || !SQL_SUCCEEDED(r) || len == SQL_NULL_DATA) break;
      const std::size_t got = len == SQL_NO_TOTAL || len >= static_cast<SQLLEN>(sizeof buf)
                                  ? sizeof buf - 1
                                  : static_cast<std::size_t>(len);
      out.append(buf, got);
      if (r == SQL_SUCCESS) break;
    }
    return out;
  }
  SQLRETURN result() const { return result_; }
  const std::string& error() const { return error_; }

 private:
  SQLHSTMT stmt_ = SQL_NULL_HANDLE;
  SQLRETURN result_ = SQL_ERROR;
  std::string error_;
  std::deque<std::string> texts_;
  std::deque<SQLLEN> lengths_;
  std::deque<double> numbers_;
};

// Runs a query on a connection of its own, tracing it; each row goes to the
// callback. 1 ran, 0 the connection or the statement failed.
int query(const std::string& connect, const std::string& sql, const std::vector<std::string>& values,
          const std::function<void(Statement&)>& row) {
  Connection c;
  if (!c.Open(connect)) return 0;
  Statement s(c);
  trace("Call jewelryset.Open(CRecordset::dynaset, strCmd)");
  syslog_write_text("SQL query: ");
  trace(sql);
  if (!s.Run(sql, values)) {
    trace("Failed jewelryset.Open(CRecordset::dynaset, strCmd)");
    return 0;
  }
  trace("Ok jewelryset.Open(CRecordset::dynaset, strCmd)");
  while (s.Fetch()) row(s);
  return 1;
}

// One value by a code: the column of the last row into *out (each row's
// value traced after label when one is given). 1 with a row; the way out
// traced as the routine's name says.
int lookup(const std::string& connect, const char* sql, const std::string& code, SQLUSMALLINT column,
           const char* routine, std::string* out, const char* label = nullptr) {
  int rows = 0;
  const int ran = query(connect, sql, {code}, [&](Statement& s) {
    *out = s.Text(column);
    if (label) {
      syslog_write_text(label);
      trace(*out);
    }
    ++rows;
  });
  const char* how = !ran ? "Failed 3" : rows == 0 ? "Failed 2" : "Succeeded";
  trace(std::string(how) + ", Out " + routine);
  return ran && rows > 0 ? 1 : 0;
}

float as_float(const std::string& text) {
  const std::optional<double> v = jewelry_number(text);
  return v ? static_cast<float>(*v) : 0.0f;
}

// The parts of a geometry text, split at '\' and '/'.
std::vector<std::string> geometry_parts(const std::string& geometry) {
  std::vector<std::string> parts;
  std::string cur;
  for (char ch : geometry) {
    if (ch == '\\' || ch == '/') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  parts.push_back(cur);
  return parts;
}

// Whether p lies inside root (both absolute and normal).
bool inside(const fs::path& p, const fs::path& root) {
  auto r = root.begin();
  auto q = p.begin();
  for (; r != root.end(); ++r, ++q) {
    if (r->empty()) continue;  // a trailing separator
    if (q == p.end() || *q != *r) return false;
  }
  return true;
}

}  // namespace

std::optional<double> jewelry_number(const std::string& text) {
  std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return 0.0;
  std::size_t e = text.find_last_not_of(" \t") + 1;
  const char* first = text.data() + b;
  if (*first == '+' && b + 1 < e && text[b + 1] != '-') ++first;
  double v = 0;
  const auto [end, ec] = std::from_chars(first, text.data() + e, v);
  if (ec != std::errc() || end != text.data() + e || !std::isfinite(v)) return std::nullopt;
  return v;
}

int JewelryCatalog::GetJewelryValues1(const std::string& type, std::string* list) {
  trace("Into GetJewelryValues1, no trace defined");
  list->clear();
  return query(connect_,
               "SELECT itemlookupcode,geometry FROM tblRVInfo WHERE itemlookupcode IN "
               "(SELECT itemlookupcode FROM item) AND TYPE = ?",
               {type}, [list](Statement& s) {
                 *list += s.Text(1) + ";";
                 *list += s.Text(2) + ";";
               });
}

int JewelryCatalog::GetJewelryValues2(const std::string& code, std::string* geometry) {
  trace("Into GetJewelryValues2");
  geometry->clear();
  int rows = 0;
  const int ran = query(connect_, "SELECT itemlookupcode,x,y,z FROM tblComponents WHERE itemlookupcode = ?", {code},
                        [&rows](Statement& s) {
                          const float x = as_float(s.Text(2)), y = as_float(s.Text(3)), z = as_float(s.Text(4));
                          set_pending_translation(x, y, z);
                          ++rows;
                        });
  if (ran && rows == 0) {
    trace("Failed 1, Out GetJewelryValues2");
    return 0;
  }
  return lookup(connect_, "SELECT itemlookupcode,type,geometry FROM tblRVInfo WHERE itemlookupcode = ?", code, 3,
                "GetJewelryValues2", geometry);
}

int JewelryCatalog::GetJewelryValues3(const std::string& code, std::string* texture) {
  trace("Into GetJewelryValues3");
  return lookup(connect_, "SELECT texturecode,texture FROM tblTextures WHERE texturecode = ?", code, 2,
                "GetJewelryValues3", texture, "Texture file:");
}

int JewelryCatalog::InsertPart(const JewelryPartRow& part, int* code, std::string* message) {
  *code = 0;
  message->clear();
  Connection c;
  if (!c.Open(connect_) || !c.BeginTransaction()) {
    *message = c.error();
    return 0;
  }
  auto fail = [&](const Statement& s) {
    *code = s.result();
    *message = s.error();
    return -1;  // the connection rolls back as it closes
  };
  Statement item(c);
  // The texts first, then the numbers: the markers are in that order.
  if (!item.Run("INSERT INTO Item (description, itemlookupcode, price, x, y, z) values (?,?,?,?,?,?)",
                {part.description, part.item_lookup_code}, {part.price, part.x, part.y, part.z}))
    return fail(item);
  Statement info(c);
  if (!info.Run("INSERT INTO tblRVInfo (ItemLookupCode, Type, Geometry) values (?, ?,?)",
                {part.item_lookup_code, part.type, part.geometry}))
    return fail(info);
  if (!c.Commit()) {
    *code = SQL_ERROR;
    *message = c.error();
    return -1;
  }
  return 1;
}

int JewelryCatalog::CheckItemData(const std::string& geometry, std::vector<JewelryItemRow>* rows) {
  rows->clear();
  return query(connect_,
               "SELECT Item.itemlookupcode,Item.price,Item.x,Item.y,Item.z FROM Item WHERE Item.itemlookupcode IN "
               "(SELECT itemlookupcode FROM tblRVInfo WHERE geometry = ?)",
               {geometry}, [rows](Statement& s) {
                 JewelryItemRow r;
                 r.item_lookup_code = s.Text(1);
                 r.price = s.Text(2);
                 r.x = as_float(s.Text(3));
                 r.y = as_float(s.Text(4));
                 r.z = as_float(s.Text(5));
                 rows->push_back(std::move(r));
               });
}

int JewelryCatalog::RemoveItemData(const std::string& geometry) {
  Connection c;
  if (!c.Open(connect_) || !c.BeginTransaction()) return 0;
  static const char* const kDeletes[] = {
      "DELETE FROM Item WHERE itemlookupcode IN (SELECT itemlookupcode FROM tblRVInfo WHERE geometry = ?)",
      "DELETE FROM tblComponents WHERE itemlookupcode IN (SELECT itemlookupcode FROM tblRVInfo WHERE geometry = ?)",
      "DELETE FROM tblRVInfo WHERE geometry = ?"};
  for (const char* sql : kDeletes) {
    Statement s(c);
    if (!s.Run(sql, {geometry})) return 0;
  }
  return c.Commit() ? 1 : 0;
}

JewelryCatalog& jewelry_db() {
  static JewelryCatalog db;
  return db;
}

std::optional<fs::path> jewelry_geometry_path(const std::string& geometry, const fs::path& folder) {
  if (geometry.empty()) return std::nullopt;
  const std::vector<std::string> parts = geometry_parts(geometry);
  fs::path p;
  std::size_t first = 0;
  if (parts[0].empty()) {
    p = "/";  // an absolute geometry
    first = 1;
  } else if (parts[0].size() == 2 && parts[0][1] == ':') {
    return std::nullopt;  // a drive of another system
  }
  for (std::size_t i = first; i < parts.size(); ++i)
    if (!parts[i].empty()) p /= parts[i];
  if (folder.empty()) return p;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) return std::nullopt;
  fs::path full = (p.is_absolute() ? p : folder / p).lexically_normal();
  if (!fs::exists(full, ec) && fs::exists(fs::path(full) += ".rv", ec)) full += ".rv";
  // Lexically first (".." out of it), then through the links on the way.
  if (!inside(fs::absolute(full, ec).lexically_normal(), fs::absolute(folder, ec).lexically_normal()))
    return std::nullopt;
  const fs::path real = fs::weakly_canonical(full, ec);
  if (ec || !inside(real, root)) return std::nullopt;
  return full;
}

std::string jewelry_geometry_text(const fs::path& library_folder, const std::string& name,
                                  const fs::path& jewelry_folder) {
  std::error_code ec;
  if (!jewelry_folder.empty()) {
    const fs::path lib = fs::absolute(library_folder, ec).lexically_normal();
    const fs::path root = fs::absolute(jewelry_folder, ec).lexically_normal();
    if (inside(lib, root)) {
      std::string text;
      for (const fs::path& part : lib.lexically_relative(root)) {
        if (part.empty() || part == ".") continue;
        text += part.string() + "\\";
      }
      return text + name;
    }
  }
  std::string folder = library_folder.generic_string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "\\" + name;
}
