// The jewelry catalogue: ring parts in an ODBC data source (unixODBC, so the
// user's odbc.ini is the one ODBCINI names). Tables: Item (description,
// price, itemlookupcode, x, y, z), tblRVInfo (itemlookupcode, type,
// geometry), tblComponents (itemlookupcode, x, y, z) and tblTextures
// (texturecode, texture). A connection is opened and closed around each
// query; every value the caller gives goes in as a bound parameter, never as
// statement text, and every value comes back as text. The queries trace to
// the system log and never show a message.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A part Jewelry Save stores: its Item row and its tblRVInfo row.
struct JewelryPartRow {
  std::string description;  // the part name
  double price = 0;
  std::string item_lookup_code;
  double x = 0, y = 0, z = 0;
  std::string type;      // "shank", "setting", "stone" or "other"
  std::string geometry;  // see jewelry_geometry_text
};

// An Item row of a part in the library.
struct JewelryItemRow {
  std::string item_lookup_code;
  std::string price;
  float x = 0, y = 0, z = 0;
};

class JewelryCatalog {
 public:
  explicit JewelryCatalog(std::string connect = "DSN=trinketdb;") : connect_(std::move(connect)) {}

  // The parts of a type: "code;geometry;" for every tblRVInfo row of that
  // type whose code has an Item row. 1 when the query ran (also with no
  // rows), 0 when the connection or the statement failed.
  int GetJewelryValues1(const std::string& type, std::string* list);
  // The item's tblComponents offset becomes the pending translation (the
  // last row wins) and its geometry is returned. 0 without a tblComponents
  // row (tblRVInfo is then not read); when that query cannot run, tblRVInfo
  // is still read. 1 when the geometry was found.
  int GetJewelryValues2(const std::string& code, std::string* geometry);
  // The texture file of a texture code; 1 when found.
  int GetJewelryValues3(const std::string& code, std::string* texture);

  // Both rows of a part in one transaction: all or nothing. 1 written; 0
  // when the connection or the transaction could not be opened (*message
  // says why); -1 when a statement failed and nothing was kept (*code the
  // driver's return code, *message its diagnostic).
  int InsertPart(const JewelryPartRow& part, int* code, std::string* message);

  // The Item rows of the parts whose geometry is this text. 1 when the
  // query ran.
  int CheckItemData(const std::string& geometry, std::vector<JewelryItemRow>* rows);
  // Deletes the Item, tblComponents and tblRVInfo rows of the parts whose
  // geometry is this text, in one transaction. 1 done, 0 failed.
  int RemoveItemData(const std::string& geometry);

  const std::string& connect_string() const { return connect_; }

 private:
  std::string connect_;
};

// The program's catalogue (the data source "trinketdb").
JewelryCatalog& jewelry_db();

// The model file of a catalogue geometry: "folder\name" with '\' or '/'
// separators. With the jewelry model folder empty the geometry is taken as
// it stands; otherwise a relative geometry lies below the folder and an
// absolute one must. None when the geometry is empty or leaves the folder
// (through "..", or through a link that points out of it). A path without a
// file but with "<path>.rv" beside it is that model file.
std::optional<std::filesystem::path> jewelry_geometry_path(const std::string& geometry,
                                                           const std::filesystem::path& folder);

// The geometry text of a model stored in a library folder under a name:
// below the jewelry model folder, the folder relative to it, '\' between the
// parts ("rings\gold\ring1"); otherwise the library folder, a '\' and the
// name.
std::string jewelry_geometry_text(const std::filesystem::path& library_folder, const std::string& name,
                                  const std::filesystem::path& jewelry_folder);

// A number typed in a field or read from the catalogue (C locale, blanks
// around it ignored); an empty text is 0. None when it is not a number.
std::optional<double> jewelry_number(const std::string& text);
