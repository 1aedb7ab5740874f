$ comment
BEGIN BULK
GRID           1       0    1.D0     2.0  -3.0E1
CTRIA3         1               1       1       1
ENDDATA
