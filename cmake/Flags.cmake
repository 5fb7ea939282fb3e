# Compiler flags shared by every target of the project.
add_library(tk_flags INTERFACE)
target_compile_options(tk_flags INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # g++ 12 reports -Wrestrict falsely for inlined std::string concatenation at -O2.
  target_compile_options(tk_flags INTERFACE -Wno-restrict)
endif()
# Unity builds: each library and test program compiles its sources a few at a
# time in one unit, which parses the shared headers and instantiates the
# shared templates once per batch instead of once per file. Names in
# anonymous namespaces must therefore be unique within a folder.
option(TK_UNITY "Compile libraries and test programs in batches (unity build)" ON)
set(TK_UNITY_BATCH 8 CACHE STRING "Source files per unity batch")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # A unity batch includes the sources like headers; GCC then reports the
  # types of anonymous namespaces that classes of the same file use.
  target_compile_options(tk_flags INTERFACE -Wno-subobject-linkage)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # libstdc++ 12's std::stable_sort calls the library's own deprecated
  # get_temporary_buffer, which clang then reports at every use of
  # stable_sort. Only a standard library that does so gets the warning off.
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS "-std=c++20 -Werror=deprecated-declarations")
  check_cxx_source_compiles("#include <algorithm>
    #include <vector>
    int main() { std::vector<int> v{2, 1}; std::stable_sort(v.begin(), v.end()); return v[0]; }"
    TK_STABLE_SORT_WITHOUT_DEPRECATION)
  unset(CMAKE_REQUIRED_FLAGS)
  if(NOT TK_STABLE_SORT_WITHOUT_DEPRECATION)
    target_compile_options(tk_flags INTERFACE -Wno-deprecated-declarations)
  endif()
endif()
if(TK_WERROR)
  target_compile_options(tk_flags INTERFACE -Werror)
endif()
target_include_directories(tk_flags INTERFACE ${CMAKE_SOURCE_DIR}/src)
# The resources folder reaches the code through a generated header, not a
# compile definition, so that only the few files that include it depend on
# where the source tree lies.
configure_file(${CMAKE_SOURCE_DIR}/cmake/ResourcesDir.h.in ${CMAKE_BINARY_DIR}/generated/kit/ResourcesDir.h @ONLY)
target_include_directories(tk_flags INTERFACE ${CMAKE_BINARY_DIR}/generated)

if(TK_FUZZ)
  # Coverage feedback from every library, not only the harnesses.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TK_SANITIZE)
  string(REPLACE ";" "," _tk_san "${TK_SANITIZE}")
  add_compile_options(-fsanitize=${_tk_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_tk_san})
  # ThreadSanitizer's instrumentation at -O1 and above makes g++ report
  # variant members "maybe uninitialized" where they are not; the warning
  # stays on, it just does not fail that build.
  if("thread" IN_LIST TK_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-error=maybe-uninitialized)
  endif()
endif()

# Compiles a target's sources in unity batches when TK_UNITY is on.
function(tk_unity target)
  if(TK_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TK_UNITY_BATCH})
  endif()
endfunction()

# Declares one library per source folder. The dependency rule between
# folders is expressed by the DEPS list: a folder may only link what it names.
# EXCLUDE names sources of the folder that the library leaves to a target of
# their own.
function(tk_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(_excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM _sources ${CMAKE_CURRENT_SOURCE_DIR}/${_excluded})
  endforeach()
  if(_sources)
    add_library(${name} STATIC ${_sources})
    tk_unity(${name})
    target_link_libraries(${name} PUBLIC tk_flags ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE tk_flags ${ARG_DEPS})
  endif()
endfunction()
