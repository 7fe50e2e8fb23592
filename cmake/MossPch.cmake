# Precompiled headers, each compiled once and reused (REUSE_FROM) by every target of its kind:
# base (Qt Core, QCoro, JSON: moss_base and the service), core (plus networking and Gui:
# moss_core), ui (plus widgets: moss_ui and the client) and test (plus QtTest and the tests'
# helpers). A target reusing one must define at least the macros it was built with, hence one per
# kind; the test one is made in tests/, where its helpers' library is.
foreach(kind base core ui)
  add_library(moss_pch_${kind} OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch/pch.cpp)
  target_include_directories(moss_pch_${kind} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/cmake/pch)
  target_precompile_headers(moss_pch_${kind} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/pch_${kind}.h)
endforeach()
target_link_libraries(moss_pch_base PUBLIC Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
target_link_libraries(moss_pch_core PUBLIC Qt6::Core Qt6::Gui Qt6::Network Qt6::Concurrent QCoro6::Core
                      QCoro6::Network nlohmann_json::nlohmann_json)
target_link_libraries(moss_pch_ui PUBLIC Qt6::Core Qt6::Gui Qt6::Network Qt6::Concurrent Qt6::Widgets QCoro6::Core
                      QCoro6::Network nlohmann_json::nlohmann_json)

foreach(kind base core ui)
  # moc would otherwise read every Qt header the precompiled header pulls in.
  set_target_properties(moss_pch_${kind} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
endforeach()

# moss_use_pch(<target> <base|core|ui|test>)
function(moss_use_pch target kind)
  target_precompile_headers(${target} REUSE_FROM moss_pch_${kind})
  # The reused header is listed among the target's headers; keep moc away from it (it holds no
  # Q_OBJECT, and reading all of Qt through it costs seconds per target).
  get_target_property(pch_dir moss_pch_${kind} BINARY_DIR)
  set_source_files_properties(${pch_dir}/CMakeFiles/moss_pch_${kind}.dir/cmake_pch.hxx
                              TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOGEN ON)
endfunction()

# moss_autogen_follows_sources(<target>)
# Sources are globbed, so a new file changes no CMake file, and the moc step, which reruns when a
# listfile of its directory changes, would not run again: the new file's "<name>.moc" would be
# missing. The list of sources is written to a small listfile that changes exactly when the list
# does, and included, so it counts among the directory's listfiles.
function(moss_autogen_follows_sources target)
  get_target_property(sources ${target} SOURCES)
  list(SORT sources)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.cmake)
  file(CONFIGURE OUTPUT ${list_file} CONTENT "# The sources of ${target}, for its moc step.\n# ${sources}\n")
  include(${list_file})
endfunction()
