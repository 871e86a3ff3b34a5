# Compiler flags shared by every target of the project.
#
# -ffp-contract=off keeps floating-point results bit-exact: the number engines
# must not have a multiply and an add fused behind their back.
add_compile_options(-Wall -Wextra -ffp-contract=off)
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
