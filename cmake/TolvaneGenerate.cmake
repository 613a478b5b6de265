# tolvane_generate_rust(OUT_VAR SCHEMAS file.capnp...
#                       [IMPORT_DIRS dir...] [SRC_PREFIX dir...]
#                       [OUTPUT_DIR dir] [PARENT_MODULE a::b] [DOC_COMMENTS])
#
# Generates one Rust module «name»_capnp.rs per schema file with one custom
# command (capnp compile piped into the generator, run by
# TolvaneGenerateRun.cmake so that a failure of either program fails the
# build), and sets OUT_VAR to the generated files. The command's dependency
# file names every schema file the compile read, so an edit to an imported
# or embedded file regenerates too. The command's first output is a stamp
# file, touched on every run, and the dependency file is written for it: the
# generator leaves an unchanged module untouched, so a module can stay older
# than the schema it comes from, and Make would otherwise run the command on
# every later build. The modules are the command's further outputs (Ninja
# restats them, so an unchanged one rebuilds nothing; Make touches them after
# the stamp). They are not BYPRODUCTS: CMake's Makefile generator gives a
# byproduct no rule, so a target that depends on one fails under make -j. Relative paths are taken from the current source directory;
# OUTPUT_DIR defaults to the current binary directory. The annotation schema
# is found as "/tolvane/rust.capnp". DOC_COMMENTS writes the schemas'
# documentation comments into the modules.
set(TOLVANE_GENERATE_RUN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TolvaneGenerateRun.cmake)

function(tolvane_generate_rust out_var)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "DOC_COMMENTS" "OUTPUT_DIR;PARENT_MODULE" "SCHEMAS;IMPORT_DIRS;SRC_PREFIX")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tolvane_generate_rust: unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_SCHEMAS)
    message(FATAL_ERROR "tolvane_generate_rust: no SCHEMAS given")
  endif()
  if(NOT TARGET tolvane::plugin)
    message(FATAL_ERROR "tolvane_generate_rust: the target tolvane::plugin is missing")
  endif()
  if(CAPNP_EXECUTABLE)
    set(capnp ${CAPNP_EXECUTABLE})
  else()
    find_program(TOLVANE_CAPNP_EXECUTABLE capnp REQUIRED)
    set(capnp ${TOLVANE_CAPNP_EXECUTABLE})
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR})
  if(ARG_OUTPUT_DIR)
    cmake_path(ABSOLUTE_PATH ARG_OUTPUT_DIR BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE OUTPUT_VARIABLE out_dir)
  endif()

  set(search_args)
  set(capnp_args)
  set(prefixes)
  foreach(prefix IN LISTS ARG_SRC_PREFIX)
    cmake_path(ABSOLUTE_PATH prefix BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND prefixes ${prefix})
    list(APPEND capnp_args --src-prefix=${prefix})
    list(APPEND search_args --src-prefix ${prefix})
  endforeach()
  get_property(annotation_dir GLOBAL PROPERTY TOLVANE_SCHEMA_IMPORT_DIR)
  foreach(dir IN LISTS ARG_IMPORT_DIRS annotation_dir)
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND capnp_args --import-path=${dir})
    list(APPEND search_args --import-path ${dir})
  endforeach()

  # The generated file of a schema: its name as the compiler gives it (below
  # its source prefix, else below the working directory, else its absolute
  # path), with «stem»_capnp.rs for the last part.
  set(schemas)
  set(outputs)
  foreach(schema IN LISTS ARG_SCHEMAS)
    cmake_path(ABSOLUTE_PATH schema BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND schemas ${schema})
    set(name)
    foreach(prefix IN LISTS prefixes)
      cmake_path(IS_PREFIX prefix ${schema} NORMALIZE under)
      if(under AND NOT name)
        cmake_path(RELATIVE_PATH schema BASE_DIRECTORY ${prefix} OUTPUT_VARIABLE name)
      endif()
    endforeach()
    if(NOT name)
      cmake_path(IS_PREFIX CMAKE_CURRENT_SOURCE_DIR ${schema} NORMALIZE under)
      if(under)
        cmake_path(RELATIVE_PATH schema BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE name)
      else()
        string(REGEX REPLACE "^/+" "" name "${schema}")
      endif()
    endif()
    cmake_path(GET name PARENT_PATH name_dir)
    cmake_path(GET name STEM LAST_ONLY stem)
    string(REPLACE "-" "_" stem "${stem}")
    if(name_dir)
      list(APPEND outputs ${out_dir}/${name_dir}/${stem}_capnp.rs)
    else()
      list(APPEND outputs ${out_dir}/${stem}_capnp.rs)
    endif()
  endforeach()

  set(generator_args --output ${out_dir})
  if(ARG_PARENT_MODULE)
    list(APPEND generator_args --parent-module ${ARG_PARENT_MODULE})
  endif()
  if(ARG_DOC_COMMENTS)
    list(APPEND generator_args --doc-comments)
  endif()
  list(APPEND generator_args ${search_args})
  string(MAKE_C_IDENTIFIER "${out_var}" tag)
  set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${tag}.tolvane.d)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${tag}.tolvane.stamp)

  # The command's arguments go to a file that the run script reads, written
  # only when they change (the command depends on it, so a change of them
  # regenerates).
  set(run_file ${CMAKE_CURRENT_BINARY_DIR}/${tag}.tolvane-run.cmake)
  set(capnp_command ${capnp} compile -o - ${capnp_args} ${schemas})
  set(run "# Written by tolvane_generate_rust(${out_var}) for TolvaneGenerateRun.cmake.\n")
  foreach(variable capnp_command generator_args out_dir depfile stamp)
    string(APPEND run "set(tolvane_${variable}")
    foreach(value IN LISTS ${variable})
      string(APPEND run " [==[${value}]==]")
    endforeach()
    string(APPEND run ")\n")
  endforeach()
  set(written)
  if(EXISTS ${run_file})
    file(READ ${run_file} written)
  endif()
  if(NOT written STREQUAL run)
    file(WRITE ${run_file} "${run}")
  endif()

  string(JOIN " " names ${ARG_SCHEMAS})
  add_custom_command(
    OUTPUT ${stamp} ${outputs}
    COMMAND ${CMAKE_COMMAND} -D TOLVANE_RUN=${run_file} -D TOLVANE_PLUGIN=$<TARGET_FILE:tolvane::plugin>
            -P ${TOLVANE_GENERATE_RUN_SCRIPT}
    DEPENDS ${schemas} tolvane::plugin ${run_file} ${TOLVANE_GENERATE_RUN_SCRIPT}
    DEPFILE ${depfile}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "Generating Rust modules from ${names}"
    VERBATIM)
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()
