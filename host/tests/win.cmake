# Test module of the Windows stand-in tests (a fixture, not a deliverable).
hl_add_module(HostTestWinPage SOURCES modules/winpage.cpp RC modules/winpage.rc)
add_dependencies(host_tests HostTestWinPage)
