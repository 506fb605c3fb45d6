# kv_add_resources(TARGET script.rcx [DEPENDS file...])
# Compiles a resource script with kvrc at build time and places the compiled
# resources beside the target's file as "<file>.kvres", where the platform's
# resource calls find them by module handle. DEPENDS lists the files that the
# script reads (bitmaps, icons, headers), so changing them recompiles it.
function(kv_add_resources target script)
  cmake_parse_arguments(R "" "" "DEPENDS" ${ARGN})
  get_filename_component(script_path ${script} ABSOLUTE)
  set(compiled ${CMAKE_CURRENT_BINARY_DIR}/${target}.kvres)
  add_custom_command(
    OUTPUT ${compiled}
    COMMAND kvrc ${script_path} ${compiled}
    DEPENDS kvrc ${script_path} ${R_DEPENDS}
    COMMENT "Compiling resources of ${target}"
    VERBATIM)
  add_custom_target(${target}_resources DEPENDS ${compiled})
  add_dependencies(${target} ${target}_resources)
  # Relinking on a changed script re-runs the copy below.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${compiled})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${compiled} $<TARGET_FILE:${target}>.kvres
    VERBATIM)
endfunction()
