# Flown tests of the core stage's launch sequence with the real boosters, pad block and tower stub.
# Included by the core's CMakeLists.txt.

hl_add_test(sequence_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/messager_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/launch_start_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flight_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/launch_control_test.cpp
  LIBS TalvekC launcher_element launch_autopilot stowmaster toolkit)
target_include_directories(sequence_tests PRIVATE ${CMAKE_SOURCE_DIR}/toolkit)
add_dependencies(sequence_tests TalvekZ TalvekA TalvekTowerStub CoreTestRecorder)
