# add_test_stubs(<target> <tool prefix> <folder>): the PE writer's test stubs (build_stubs.sh)
# built with the mingw-w64 tool chain of that prefix into the folder, by a target of that name.
# Leaves <target>_FOUND false in the caller when the tool chain or a tool is missing.
function(add_test_stubs target prefix folder)
  set(stub_dir ${PROJECT_SOURCE_DIR}/tests/packtool/stub)
  set(${target}_FOUND FALSE PARENT_SCOPE)
  foreach(tool ${prefix}-gcc ${prefix}-windres ${prefix}-objcopy ${prefix}-objdump osslsigncode
          openssl)
    string(MAKE_C_IDENTIFIER ${tool} variable)
    find_program(${variable} ${tool})
    if(NOT ${variable})
      message(WARNING "No ${tool}: the PE writer's tests on ${prefix} stubs are left out")
      return()
    endif()
  endforeach()
  set(stubs ${folder}/plain.exe ${folder}/reloc.exe ${folder}/extra_section.exe
      ${folder}/signed.exe)
  add_custom_command(OUTPUT ${stubs}
                     COMMAND ${stub_dir}/build_stubs.sh ${prefix} ${folder}
                     DEPENDS ${stub_dir}/build_stubs.sh ${stub_dir}/probe.c ${stub_dir}/probe.rc
                             ${stub_dir}/probe_version.rc
                             ${stub_dir}/probe.ico
                     COMMENT "Building the PE writer's test stubs for ${prefix}"
                     VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stubs})
  set(${target}_FOUND TRUE PARENT_SCOPE)
endfunction()
