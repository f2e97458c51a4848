# Test module of the world tests (a fixture, not a deliverable).
hl_add_module(HostTestPorts SOURCES modules/ports.cpp)
add_dependencies(host_tests HostTestPorts)
