# Tests of the core stage and the launcher element interface. Included by the core's CMakeLists.txt.

# A launcher element that records the calls it receives.
hl_add_module(CoreTestRecorder SOURCES ${CMAKE_CURRENT_LIST_DIR}/element_recorder.cpp LIBS launcher_element)

hl_add_test(core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/element_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_setup_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_state_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_coupling_test.cpp
  LIBS TalvekC launcher_element launch_autopilot stowmaster toolkit)
target_include_directories(core_tests PRIVATE ${CMAKE_SOURCE_DIR}/toolkit ${CMAKE_SOURCE_DIR}/host/src)
add_dependencies(core_tests CoreTestRecorder TalvekZ TalvekA TalvekTowerStub HostTestPlain)
