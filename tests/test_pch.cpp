// The object file that carries the test programs' precompiled header (tests/test_pch.h).
