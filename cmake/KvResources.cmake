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
  set_target_properties(${target} PROPERTIES KV_RESOURCES ON)
endfunction()

# kv_place_beside(TARGET module...)
# Places the module libraries, with their compiled resources, in the
# target's folder as symbolic links, where a program loads modules by name
# from its own folder. The links name the built files, so the modules keep
# one path wherever they are loaded from. A module built in the target's own
# folder is there already.
function(kv_place_beside target)
  get_target_property(target_dir ${target} BINARY_DIR)
  foreach(module IN LISTS ARGN)
    add_dependencies(${target} ${module})
    get_target_property(module_dir ${module} BINARY_DIR)
    if(module_dir STREQUAL target_dir)
      continue()
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${module}>
        $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:${module}>
      VERBATIM)
    get_target_property(has_resources ${module} KV_RESOURCES)
    if(has_resources)
      add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${module}>.kvres
          $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:${module}>.kvres
        VERBATIM)
    endif()
  endforeach()
endfunction()
