# The AI client's tests answer from a real HTTP server on loopback (cpp-httplib). Debian's
# httplib.h is the declarations of a compiled library: its compile definitions must match.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(Threads REQUIRED)
target_link_libraries(insight_tests PRIVATE PkgConfig::CPP_HTTPLIB Threads::Threads
  Qt6::Network)
