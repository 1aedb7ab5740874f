#include "curves/triangulation_values.h"

TriangulationValues g_triangulation_values;
MedicalTriangulationValues g_medical_triangulation;

void triangulation_values_reset() { g_triangulation_values = TriangulationValues{}; }
