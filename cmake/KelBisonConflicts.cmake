# Checks the conflict counts in a bison report against the counts that the
# grammar pins in a comment line "conflicts: N shift/reduce, M reduce/reduce".
#
# Deterministic bison parsers take %expect for shift/reduce conflicts only
# and refuse any reduce/reduce conflict under it, so both counts are checked
# here instead.  Called as: cmake -DGRAMMAR=.. -DREPORT=.. -DSTAMP=.. -P this.
file(READ ${GRAMMAR} grammar)
if(NOT grammar MATCHES "conflicts: ([0-9]+) shift/reduce, ([0-9]+) reduce/reduce")
  message(FATAL_ERROR "${GRAMMAR}: no 'conflicts: N shift/reduce, M reduce/reduce' line")
endif()
set(want_sr ${CMAKE_MATCH_1})
set(want_rr ${CMAKE_MATCH_2})
file(STRINGS ${REPORT} lines REGEX "^State [0-9]+ conflicts:")
set(sr 0)
set(rr 0)
foreach(line IN LISTS lines)
  if(line MATCHES "([0-9]+) shift/reduce")
    math(EXPR sr "${sr} + ${CMAKE_MATCH_1}")
  endif()
  if(line MATCHES "([0-9]+) reduce/reduce")
    math(EXPR rr "${rr} + ${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT sr EQUAL want_sr OR NOT rr EQUAL want_rr)
  message(FATAL_ERROR "${GRAMMAR}: ${sr} shift/reduce and ${rr} reduce/reduce conflicts, "
                      "the grammar pins ${want_sr} and ${want_rr}")
endif()
file(WRITE ${STAMP} "${sr} ${rr}\n")
