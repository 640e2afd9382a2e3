// The source of vistrama_test_pch, the target that makes the test suites'
// precompiled header (tests/CMakeLists.txt); it defines nothing.
