# moss_add_test_area(<area>)
# An area listed in MOSS_CLIENT_TEST_AREAS is built around the client's own main() (src/main.cpp):
# each of its classes runs inside a started client.
# One QtTest executable per area, test_<area>, built from tests/<area>/test_*.cpp and the same in the
# area's sub-folders (the books keep their tests in rooms, as their sources). Each source
# registers its class with MOSS_TEST(Class, label) or MOSS_GUI_TEST(Class, label); every class
# becomes one CTest test, <area>.<Class>, run in its own process with its label (unit, ui, e2e;
# x11 runs under a virtual X server and is labelled ui and X11; x11wm the same with openbox managing
# the windows and no compositor, for what only a window manager shows: popups, menus, dialogs).
function(moss_add_test_area area)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/test_*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target test_${area})
  add_executable(${target} ${sources})
  if(area IN_LIST MOSS_CLIENT_TEST_AREAS)
    # The client itself: its own main() with the area's classes run inside its event loop
    # (tests/support/client_test_main.cpp).
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/main.cpp)
    target_link_libraries(${target} PRIVATE moss_test_support moss_client_test_main)
  else()
    target_link_libraries(${target} PRIVATE moss_test_support moss_test_main)
  endif()
  moss_use_pch(${target} test)
  moss_autogen_follows_sources(${target})
  foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^MOSS_(GUI_)?TEST\\(")
    if(NOT lines)
      message(FATAL_ERROR "${source} registers no test class (MOSS_TEST or MOSS_GUI_TEST)")
    endif()
    foreach(line ${lines})
      string(REGEX MATCH "^MOSS_(GUI_)?TEST\\(([A-Za-z0-9_]+), *([a-z0-9]+)\\)" matched "${line}")
      set(class ${CMAKE_MATCH_2})
      set(label ${CMAKE_MATCH_3})
      set(name ${area}.${class})
      if(label STREQUAL "x11")
        add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:${target}> ${class})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "ui;X11")
      elseif(label STREQUAL "x11wm")
        add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1920x1080x24"
                 ${PROJECT_SOURCE_DIR}/tests/support/with_window_manager $<TARGET_FILE:${target}> ${class})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "ui;X11")
      elseif(label MATCHES "^(unit|ui|e2e)$")
        add_test(NAME ${name} COMMAND ${target} ${class})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${label})
      else()
        message(FATAL_ERROR "${source}: unknown test label '${label}' (unit, ui, e2e, x11 or x11wm)")
      endif()
      # Bounds a hang, with room for a machine several times oversubscribed; QtTest's own bound on
      # one test function ends it a little earlier, with the stack of every thread.
      set_tests_properties(${name} PROPERTIES TIMEOUT 600)
      set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT QTEST_FUNCTION_TIMEOUT=540000)
    endforeach()
  endforeach()
endfunction()
