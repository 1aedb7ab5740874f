#!/bin/sh
# openbench --jewelry-list on a catalogue of its own: a SQLite file behind
# the data source trinketdb (the SQLite3 ODBC driver, named by ODBCINI).
#   jewelry_list_check.sh OPENBENCH
set -u
bench=$1
driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so
[ -f "$driver" ] || { echo "no SQLite ODBC driver"; exit 0; }
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
sqlite3 "$d/catalog.db" <<'SQL'
CREATE TABLE Item (description TEXT, price TEXT, itemlookupcode TEXT, x TEXT, y TEXT, z TEXT);
CREATE TABLE tblRVInfo (itemlookupcode TEXT, type TEXT, geometry TEXT);
INSERT INTO Item VALUES ('Stone one','10','S1','0','0','1');
INSERT INTO Item VALUES ('Stone two','12','S2','0','0','2');
INSERT INTO tblRVInfo VALUES ('S1','stone','stones\s1.stl');
INSERT INTO tblRVInfo VALUES ('S2','stone','stones\s2.stl');
INSERT INTO tblRVInfo VALUES ('S3','stone','stones\s3.stl');
INSERT INTO tblRVInfo VALUES ('R1','shank','rings\r1.stl');
SQL
printf '[trinketdb]\nDriver=%s\nDatabase=%s\n' "$driver" "$d/catalog.db" > "$d/odbc.ini"
export ODBCINI="$d/odbc.ini"
r=0
got=$("$bench" --jewelry-list stone) || r=1
echo "stone: $got"
[ "$got" = 'S1;stones\s1.stl;S2;stones\s2.stl;' ] || r=1
got=$("$bench" --jewelry-list "stone' OR '1'='1") || r=1
echo "quoted: $got"
[ -z "$got" ] || r=1
printf "[other]\n" > "$d/none.ini"; export ODBCINI="$d/none.ini"
"$bench" --jewelry-list stone >/dev/null && r=1
exit $r
