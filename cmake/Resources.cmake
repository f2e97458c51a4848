# Resource scripts: rescomp turns a .rc script into a C++ source holding the
# module's resource table (exported as hlGetResourceTable).

# The tool itself is built by host/rescomp/CMakeLists.txt.

# hl_add_resources(TARGET script.rc)
# The script is looked up beside the calling CMakeLists.txt, then at the top of the tree.
function(hl_add_resources target script)
  if(IS_ABSOLUTE ${script})
    set(rc ${script})
  elseif(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${script})
    set(rc ${CMAKE_CURRENT_SOURCE_DIR}/${script})
  else()
    set(rc ${CMAKE_SOURCE_DIR}/${script})
  endif()
  get_filename_component(base ${rc} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${base}_res.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND rescomp ${rc} -o ${out} --depfile ${out}.d
    DEPENDS rescomp ${rc}
    DEPFILE ${out}.d
    COMMENT "Compiling resources ${script}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/host/src/win)
endfunction()
