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

# moss_pch_codegen(<kind>)
# The headers' inline functions and the templates they instantiate are compiled once, in the
# precompiled header's own object, instead of once in every object that uses them (clang's
# -fpch-codegen: a third of a test file's compile time, and smaller objects to link). Every
# executable that uses the header links that object (moss_use_pch) and drops what it does not call
# (the object holds every inline function of the headers, some calling what no library exports).
# It is compiled from the header itself, which carries the language settings; the code generation
# settings are the build's. Used for the tests' header: a library would export all of it.
function(moss_pch_codegen kind)
  set(pch_target moss_pch_${kind})
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  target_compile_options(${pch_target} PRIVATE -fpch-codegen)
  get_target_property(dir ${pch_target} BINARY_DIR)
  set(pch ${dir}/CMakeFiles/${pch_target}.dir/cmake_pch.hxx.pch)
  set(object ${dir}/CMakeFiles/${pch_target}.dir/cmake_pch_code.o)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_CXX_COMPILER} ${flags}
            "$<FILTER:$<TARGET_PROPERTY:${pch_target},COMPILE_OPTIONS>,EXCLUDE,^SHELL:>" -fPIC
            -ffunction-sections -fdata-sections -c ${pch} -o ${object}
    DEPENDS ${pch_target} ${pch}
    COMMENT "Compiling the code of precompiled header ${kind}"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${pch_target}_code DEPENDS ${object})
  set_property(TARGET ${pch_target} PROPERTY MOSS_PCH_CODE ${object})
endfunction()

# moss_use_pch(<target> <base|core|ui|test>)
function(moss_use_pch target kind)
  target_precompile_headers(${target} REUSE_FROM moss_pch_${kind})
  # The reused header is listed among the target's headers; keep moc away from it (it holds no
  # Q_OBJECT, and reading all of Qt through it costs seconds per target).
  get_target_property(pch_dir moss_pch_${kind} BINARY_DIR)
  set_source_files_properties(${pch_dir}/CMakeFiles/moss_pch_${kind}.dir/cmake_pch.hxx
                              TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOGEN ON)
  get_target_property(code moss_pch_${kind} MOSS_PCH_CODE)
  get_target_property(type ${target} TYPE)
  if(code AND type STREQUAL "EXECUTABLE")
    # Linked rather than listed among the sources, which every object would wait for.
    target_link_libraries(${target} PRIVATE ${code})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${code})
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
  endif()
endfunction()

# moc without the compiler's own include folders (cmake/moc_wrapper.sh.in), for every target whose
# moc step moss_autogen_follows_sources sets up.
get_target_property(MOSS_QT_MOC Qt6::moc LOCATION)
set(MOSS_MOC_DROPPED "")
foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
  list(APPEND MOSS_MOC_DROPPED "\"-I${dir}\"")
endforeach()
if(MOSS_MOC_DROPPED)
  list(JOIN MOSS_MOC_DROPPED "|" MOSS_MOC_DROPPED)
  set(MOSS_MOC_TESTS_DIR ${CMAKE_SOURCE_DIR}/tests)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/moc_wrapper.sh.in ${CMAKE_BINARY_DIR}/moc_wrapper.sh @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                 WORLD_READ WORLD_EXECUTE)
  set(MOSS_MOC_EXECUTABLE ${CMAKE_BINARY_DIR}/moc_wrapper.sh)
endif()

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
  if(MOSS_MOC_EXECUTABLE)
    set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${MOSS_MOC_EXECUTABLE})
  endif()
endfunction()

# Unity (jumbo) builds: a target's sources are compiled in batches, each batch one translation unit
# that includes its sources in turn, so the headers, the precompiled header's load and the templates
# they instantiate are paid once a batch instead of once a source (about half the CPU of a clean
# build). The sources of a batch share one scope, and which sources share a batch changes as files
# come and go, so within a target: a name local to a source (anonymous namespace, static) is unique
# (else it is a redefinition or, worse, an overload that a neighbour's call may pick), a helper that
# two sources need lives once in a header, `using namespace` at file scope names only namespaces of
# constants, and a registration macro names its object with __COUNTER__, not __LINE__. A source that
# defines macros for code after it is left out (SKIP_UNITY_BUILD_INCLUSION); so is, by CMake, one with
# compile definitions of its own. Larger batches cost more when one source changes.
# The same holds within each test executable (test_<area>) and the tests' helpers.
option(MOSS_UNITY_LIBS "Compile the libraries and the service in unity batches" ON)
option(MOSS_UNITY_TESTS "Compile the test executables and their helpers in unity batches" ON)
# 32: a clean build (CI, a fresh clone) takes about 30% less CPU than with 8, since each batch pays
# once for the headers outside the precompiled one and the templates they instantiate; a rebuild
# after one source changes compiles its whole batch.
set(MOSS_UNITY_BATCH_SIZE 32 CACHE STRING "Sources per unity batch")

# moss_unity(<target> [TEST])
# TEST: a test executable or the tests' helpers, batched when MOSS_UNITY_TESTS is on.
function(moss_unity target)
  if(ARGV1 STREQUAL "TEST")
    set(enabled ${MOSS_UNITY_TESTS})
  else()
    set(enabled ${MOSS_UNITY_LIBS})
  endif()
  if(NOT enabled)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                             UNITY_BUILD_BATCH_SIZE ${MOSS_UNITY_BATCH_SIZE})
endfunction()
