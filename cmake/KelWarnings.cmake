# Compiler flags shared by every target of the project.
#
# -ffp-contract=off keeps floating-point results bit-exact: the number engines
# must not have a multiply and an add fused behind their back.
add_compile_options(-Wall -Wextra -ffp-contract=off)
# With KEL_WERROR (off by default; the presets and CI turn it on) a warning
# is an error.
if(KEL_WERROR)
  add_compile_options(-Werror)
endif()

if(KEL_SANITIZE AND KEL_TSAN)
  message(FATAL_ERROR "KEL_SANITIZE and KEL_TSAN cannot be combined")
endif()
if(KEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(KEL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(KEL_DEBUG_CHECKS)
  add_compile_definitions(KEL_DEBUG_CHECKS=1)
endif()

# The coverage build: gcc's gcov instrumentation, no optimisation, so that
# each line and branch of the source is one the counts can name.
if(KEL_COVERAGE)
  # Counters are updated atomically: the thread tests would otherwise race on
  # them and leave counts (even negative ones) that gcov cannot report.
  add_compile_options(--coverage -O0 -fprofile-update=atomic)
  add_link_options(--coverage)
endif()

# The fuzz build instruments the whole library for coverage and checks it
# with ASan and UBSan, so that libFuzzer is guided by the library's branches
# and a bad read inside the library is caught, not only in the target.
if(KEL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Shared libraries are linked with --no-undefined so that a missing symbol
# shows at build time.  Under clang's sanitizers the runtime lives in the
# executable and the libraries' references to it resolve at load time, so
# the check is left out there.
if(KEL_FUZZ)
  set(KEL_NO_UNDEFINED "")
else()
  set(KEL_NO_UNDEFINED "-Wl,--no-undefined")
endif()

# A library's calls to its own exported functions bind inside it, as its
# calls to hidden ones do: no trip through its procedure linkage table,
# and the compiler may inline them.  A program that defines a function of
# the same name replaces it for its own calls only.
add_compile_options(-fno-semantic-interposition)
set(KEL_BIND_LOCAL "-Wl,-Bsymbolic-functions")
