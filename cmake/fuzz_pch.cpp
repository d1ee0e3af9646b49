// The object file that carries the fuzz targets' precompiled header (src/library_pch.h).
