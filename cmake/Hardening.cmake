# What a distribution expects of the binaries it ships: position-independent executables,
# read-only relocations bound at start-up (RELRO with BINDNOW), fortified libc calls, stack
# protection, and no path of the build machine in the output, so that two builds of one tree
# are byte for byte the same.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong)
add_link_options(-Wl,-z,relro -Wl,-z,now)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "VELORAN_HAS${flag}" has_flag)
  check_cxx_compiler_flag(${flag} ${has_flag})
  if(${has_flag})
    add_compile_options(${flag})
  endif()
endforeach()

# Fortified calls need optimisation, and the sanitizers (ASan, the fuzz build's libFuzzer)
# intercept the same functions, so those builds go without. Level 3 also checks the sizes only
# known at run time; GCC has it from 12. Any level the environment's CFLAGS set is replaced.
if(NOT VELORAN_SANITIZE AND NOT VELORAN_FUZZ)
  set(fortify 2)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    set(fortify 3)
  endif()
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${fortify}>")
endif()

# Debug info and __FILE__ name sources by ./ and generated files by build/, wherever the trees
# are. The build folder comes second: the last matching map wins, and it may lie inside the
# source tree.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=."
                    "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
