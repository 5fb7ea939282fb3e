# Compiler flags shared by every target of the project.
add_library(tk_flags INTERFACE)
target_compile_options(tk_flags INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # g++ 12 reports -Wrestrict falsely for inlined std::string concatenation at -O2.
  target_compile_options(tk_flags INTERFACE -Wno-restrict)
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
endif()

# Declares one library per source folder. The dependency rule between
# folders is expressed by the DEPS list: a folder may only link what it names.
function(tk_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_sources)
    add_library(${name} STATIC ${_sources})
    target_link_libraries(${name} PUBLIC tk_flags ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE tk_flags ${ARG_DEPS})
  endif()
endfunction()
