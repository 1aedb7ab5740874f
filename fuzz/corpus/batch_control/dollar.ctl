ID=5$junk
Wid=12$
nokey
=
Hei=-