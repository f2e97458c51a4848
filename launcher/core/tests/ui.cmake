# Tests of the core stage's head-up display, controls dialog and scenario-editor pages, driven in the host stand-in.
# Included by the core's CMakeLists.txt.

hl_add_test(core_ui_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/hud_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/controls_dialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings_page_test.cpp
  LIBS TalvekC launcher_element launch_autopilot stowmaster toolkit)
target_include_directories(core_ui_tests PRIVATE ${CMAKE_SOURCE_DIR}/toolkit)
add_dependencies(core_ui_tests TalvekZ TalvekA TalvekTowerStub)
