# Makes a delay-import library for a system DLL from the toolchain's import library of it: every
# function that the import library names, loaded with the DLL at the first call of any of them.
# cmake -DNM=... -DDLLTOOL=... -DIMPORT_LIBRARY=... -DDLL=user32.dll -DSTDCALL=ON|OFF
#       -DOUTPUT=... -P delay_import_library.cmake
execute_process(COMMAND ${NM} ${IMPORT_LIBRARY} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[0-9a-f]+ T [^.\n][^\n]*" functions "${listing}")
set(definition "LIBRARY ${DLL}\nEXPORTS\n")
foreach(function IN LISTS functions)
  string(REGEX REPLACE "^[0-9a-f]+ T " "" name "${function}")
  # 32-bit names carry the C prefix "_" (and stdcall's "@bytes", which the definition keeps)
  if(STDCALL)
    string(REGEX REPLACE "^_" "" name "${name}")
  endif()
  string(APPEND definition "${name}\n")
endforeach()
file(WRITE ${OUTPUT}.def "${definition}")
# With stdcall names the DLL's exports are the bare names (--kill-at).
set(kill_at "")
if(STDCALL)
  set(kill_at --kill-at)
endif()
execute_process(COMMAND ${DLLTOOL} --input-def ${OUTPUT}.def --output-delaylib ${OUTPUT}
                        --dllname ${DLL} ${kill_at} COMMAND_ERROR_IS_FATAL ANY)
