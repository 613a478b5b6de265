# The command of tolvane_generate_rust, run as
#   cmake -D TOLVANE_RUN=FILE -D TOLVANE_PLUGIN=PROGRAM -P TolvaneGenerateRun.cmake
# FILE (written by the function) sets tolvane_capnp_command,
# tolvane_generator_args, tolvane_out_dir, tolvane_depfile and tolvane_stamp.
#
# Pipes `capnp compile -o -` into the generator and fails when either fails:
# a shell pipeline would report only the generator's status, and the
# compiler can fail (or crash) after writing a complete request. Then writes
# the dependency file for the stamp and touches the stamp.
if(NOT TOLVANE_RUN OR NOT TOLVANE_PLUGIN)
  message(FATAL_ERROR "TolvaneGenerateRun.cmake: TOLVANE_RUN and TOLVANE_PLUGIN must be given")
endif()
include(${TOLVANE_RUN})

file(MAKE_DIRECTORY ${tolvane_out_dir})
set(module_rule ${tolvane_depfile}.modules)
execute_process(
  COMMAND ${tolvane_capnp_command}
  COMMAND ${TOLVANE_PLUGIN} ${tolvane_generator_args} --depfile ${module_rule}
  RESULTS_VARIABLE results)
list(GET results 0 compiled)
list(GET results 1 generated)
if(NOT compiled STREQUAL "0")
  message(FATAL_ERROR "capnp compile failed (${compiled})")
endif()
if(NOT generated STREQUAL "0")
  message(FATAL_ERROR "the generator failed (${generated})")
endif()

# The generator's rule names the modules as its targets; the build tools know
# the stamp as the command's output, so the rule is written for the stamp.
# The targets end with the last module's name and the colon after it.
file(READ ${module_rule} rule)
string(REGEX MATCH "^(.*_capnp\\.rs):[ \n]" targets "${rule}")
if(NOT targets)
  message(FATAL_ERROR "the generator's dependency file ${module_rule} names no module: ${rule}")
endif()
string(LENGTH "${CMAKE_MATCH_1}" targets_length)
math(EXPR prerequisites_at "${targets_length} + 1")
string(SUBSTRING "${rule}" ${prerequisites_at} -1 prerequisites)
string(REPLACE "$" "$$" stamp "${tolvane_stamp}")
string(REGEX REPLACE "([ #])" "\\\\\\1" stamp "${stamp}")
file(WRITE ${tolvane_depfile} "${stamp}:${prerequisites}")
file(REMOVE ${module_rule})
file(TOUCH ${tolvane_stamp})
