// The column type catalogue, built before main runs and never changed.
#include "table/column_types.h"

// Each entry sits at the index equal to its Type code, so column_types_lookup[code] finds it
// directly. Base entries 1 to 6 carry the storage class of the same number. Fields run TypeName,
// Type, BaseName, StorageType, Width, IsNumeric, IsFileReference, Suffix. Text widths are length
// limits, not cell sizes. DATETIME is stored as BIGINT, and DROP and NULL store nothing.
const std::array<ColumnTypes, kColumnTypeCount> column_types_lookup = {{
    {"DROP", 0, "NULL", st_none, 0, false, false, ""},
    {"NULL", 1, "NULL", st_none, 0, false, false, ""},
    {"INT", 2, "INT", st_int32, 4, true, false, ""},
    {"BIG INT", 3, "BIGINT", st_int64, 8, true, false, ""},
    {"FLOAT", 4, "FLOAT", st_float, 4, true, false, ""},
    {"BIG FLOAT", 5, "BIGFLOAT", st_double, 8, true, false, ""},
    {"TEXT", 6, "TEXT", st_text, 65535, false, false, ""},
    {"IMAGE", 7, "TEXT", st_text, 1024, false, true, "_ImagePath"},
    {"LONGITUDE", 8, "BIGFLOAT", st_double, 8, true, false, "_Longitude"},
    {"LATITUDE", 9, "BIGFLOAT", st_double, 8, true, false, "_Latitude"},
    {"3DOBJECT", 10, "TEXT", st_text, 2048, false, true, "_3DObject"},
    {"FILE", 11, "TEXT", st_text, 2048, false, true, "_File"},
    {"URL", 12, "TEXT", st_text, 2048, false, false, "_Url"},
    {"XCORD", 13, "BIGFLOAT", st_double, 8, true, false, "_xCord"},
    {"YCORD", 14, "BIGFLOAT", st_double, 8, true, false, "_yCord"},
    {"ZCORD", 15, "BIGFLOAT", st_double, 8, true, false, "_zCord"},
    {"XPERC", 16, "BIGFLOAT", st_double, 8, true, false, "_xPerc"},
    {"YPERC", 17, "BIGFLOAT", st_double, 8, true, false, "_yPerc"},
    {"NOTE3D", 18, "TEXT", st_text, 4096, false, false, "_Note3D"},
    {"NOTE2D", 19, "TEXT", st_text, 4096, false, false, "_Note2D"},
    {"DATETIME", 20, "BIGINT", st_int64, 8, true, false, ""},
}};
