// A jewelry catalogue for tests: an odbc.ini of the test's own (named by
// ODBCINI, as unixODBC reads it) points the data source trinketdb at a
// SQLite file through the SQLite3 ODBC driver; the tables are made and
// filled through ODBC.
#pragma once

// The narrow-text entries, also where the toolkit defines UNICODE.
#pragma push_macro("UNICODE")
#undef UNICODE
#include <sql.h>
#include <sqlext.h>
#pragma pop_macro("UNICODE")

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

constexpr const char* kSqliteOdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

// The catalogue's tables, empty.
inline const std::vector<std::string>& jewelry_catalog_tables() {
  static const std::vector<std::string> tables = {
      "CREATE TABLE Item (description TEXT, price TEXT, itemlookupcode TEXT, x TEXT, y TEXT, z TEXT)",
      "CREATE TABLE tblRVInfo (itemlookupcode TEXT, type TEXT, geometry TEXT)",
      "CREATE TABLE tblComponents (itemlookupcode TEXT, x TEXT, y TEXT, z TEXT)",
      "CREATE TABLE tblTextures (texturecode TEXT, texture TEXT)"};
  return tables;
}

// Points ODBCINI at dir/odbc.ini naming the database file; the file is made
// anew. True when the driver is installed.
inline bool use_test_catalog(const std::filesystem::path& dir, const std::filesystem::path& database) {
  if (!std::filesystem::exists(kSqliteOdbcDriver)) return false;
  std::filesystem::create_directories(dir);
  std::error_code ec;
  std::filesystem::remove(database, ec);
  const std::filesystem::path ini = dir / "odbc.ini";
  std::ofstream(ini) << "[trinketdb]\nDriver=" << kSqliteOdbcDriver << "\nDatabase=" << database.string()
                     << "\nTimeout=2000\n";
  setenv("ODBCINI", ini.c_str(), 1);
  return true;
}

// The tests' own environment, kept for the process as the catalogue keeps
// its own (the driver manager then keeps its configuration library).
inline SQLHENV test_odbc_environment() {
  static const SQLHENV env = [] {
    dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
    SQLHENV e = SQL_NULL_HANDLE;
    if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e)))
      SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(SQL_OV_ODBC3)), 0);
    return e;
  }();
  return env;
}

// Runs each statement through the data source; true when all ran.
inline bool catalog_execute(const std::vector<std::string>& statements,
                            const std::string& connect = "DSN=trinketdb;") {
  SQLHENV env = test_odbc_environment();
  SQLHDBC dbc = SQL_NULL_HANDLE;
  bool ok = env && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
  std::string in = connect;
  ok = ok && SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                                            static_cast<SQLSMALLINT>(in.size()), nullptr, 0, nullptr,
                                            SQL_DRIVER_NOPROMPT));
  const bool connected = ok;
  for (const std::string& sql : statements) {
    if (!ok) break;
    SQLHSTMT st = SQL_NULL_HANDLE;
    ok = SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st));
    std::string text = sql;
    ok = ok && SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(text.data()),
                                           static_cast<SQLINTEGER>(text.size())));
    if (!ok && st) {
      SQLCHAR state[6] = {}, msg[512] = {};
      SQLINTEGER native = 0;
      SQLSMALLINT len = 0;
      SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, state, &native, msg, sizeof msg, &len);
      std::fprintf(stderr, "catalog_execute: %s: %s %s\n", sql.c_str(), state, msg);
    }
    if (st) SQLFreeHandle(SQL_HANDLE_STMT, st);
  }
  if (connected) SQLDisconnect(dbc);
  if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  return ok;
}

// The count of rows a query gives (first column read), -1 when it fails.
inline int catalog_count(const std::string& sql, std::vector<std::string>* first_column = nullptr) {
  SQLHENV env = test_odbc_environment();
  SQLHDBC dbc = SQL_NULL_HANDLE;
  SQLHSTMT st = SQL_NULL_HANDLE;
  int rows = -1;
  std::string in = "DSN=trinketdb;";
  std::string text = sql;
  if (env && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)) &&
      SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                                     static_cast<SQLSMALLINT>(in.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
    if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st)) &&
        SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(text.data()),
                                    static_cast<SQLINTEGER>(text.size())))) {
      rows = 0;
      while (SQL_SUCCEEDED(SQLFetch(st))) {
        ++rows;
        char buf[512] = {};
        SQLLEN len = 0;
        if (first_column && SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_CHAR, buf, sizeof buf, &len)))
          first_column->push_back(len == SQL_NULL_DATA ? std::string() : std::string(buf));
      }
    }
    if (st) SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
  }
  if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  return rows;
}
