# Header-only libraries come from Debian's /usr/include. The cross compiler must not search
# /usr/include as a whole, so it sees them through one folder of symbolic links.
set(CORVANE_THIRD_PARTY_INCLUDE "${CMAKE_BINARY_DIR}/third_party/include")
file(MAKE_DIRECTORY "${CORVANE_THIRD_PARTY_INCLUDE}")
foreach(lib nlohmann boost fmt)
  if(NOT EXISTS "/usr/include/${lib}")
    message(FATAL_ERROR "/usr/include/${lib} is missing: run scripts/setup.sh")
  endif()
  file(CREATE_LINK "/usr/include/${lib}" "${CORVANE_THIRD_PARTY_INCLUDE}/${lib}" SYMBOLIC)
endforeach()
add_library(third_party_headers INTERFACE)
target_include_directories(third_party_headers SYSTEM INTERFACE "${CORVANE_THIRD_PARTY_INCLUDE}")
target_compile_definitions(third_party_headers INTERFACE FMT_HEADER_ONLY)

if(CORVANE_TESTS)
  # GoogleTest is built from Debian's sources with whichever compiler this build uses.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
endif()
