GRID    1               0.      0.      0.
GRID    2       0       1.5-3   0.      0.
GRID*   3                               1.0
GRID,4,,1.,2.,3.
GRID    5       2       0.      1.      0.
CTRIA3  1       1       1       2       5
CTRIA3  2               1       9       2
