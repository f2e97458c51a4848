# Launch autopilot of the core stage: a static library that the core stage
# links, its table tests, and the flown tests with a small gimballed rocket.
# Included by the core's CMakeLists.txt.

set(LAUNCH_AUTOPILOT_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(launch_autopilot STATIC ${LAUNCH_AUTOPILOT_DIR}/launch_autopilot.cpp
  ${LAUNCH_AUTOPILOT_DIR}/launch_autopilot_resume.cpp)
target_link_libraries(launch_autopilot PUBLIC toolkit host)
hl_warnings(launch_autopilot)


# A small gimballed rocket that flies the autopilot in the host stand-in (test only).
hl_add_module(ApTestRocket
  SOURCES ${LAUNCH_AUTOPILOT_DIR}/tests/ap_test_rocket.cpp
  LIBS launch_autopilot)

hl_add_test(autopilot_tests
  SOURCES
    ${LAUNCH_AUTOPILOT_DIR}/tests/launch_autopilot_test.cpp
    ${LAUNCH_AUTOPILOT_DIR}/tests/launch_autopilot_flight_test.cpp
  LIBS ApTestRocket launch_autopilot)

# The autopilot's scenario-editor page, driven through the core stage module.
hl_add_test(autopilot_page_tests
  SOURCES ${LAUNCH_AUTOPILOT_DIR}/tests/launch_autopilot_page_test.cpp
  LIBS TalvekC)
