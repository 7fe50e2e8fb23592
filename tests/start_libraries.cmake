# The libraries that the application's binary brings in at start, with everything they need in
# turn: none of the heavy stacks that only some screens use (they are loaded with those screens).
# cmake -DAPP=<moss_tally> -DLIBRARY_DIR=<our libraries' folder> -P start_libraries.cmake
file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${APP} RESOLVED_DEPENDENCIES_VAR found
     UNRESOLVED_DEPENDENCIES_VAR missing DIRECTORIES ${LIBRARY_DIR})
if(missing)
  message(FATAL_ERROR "unresolved libraries of ${APP}: ${missing}")
endif()
set(heavy WebSockets Charts Multimedia TextToSpeech xlsxwriter libzip onnxruntime moss_stats moss_audio
          moss_media moss_tts moss_export moss_workbook moss_websocket)
foreach(library ${found})
  get_filename_component(name ${library} NAME)
  foreach(stack ${heavy})
    if(name MATCHES "${stack}")
      message(FATAL_ERROR "${name} is loaded at start")
    endif()
  endforeach()
endforeach()
list(LENGTH found count)
message(STATUS "${count} libraries at start, none of: ${heavy}")
