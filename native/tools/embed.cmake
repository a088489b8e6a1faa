# Turns the page scripts (native/src/**/*.js) into one generated header of string constants,
# so the scripts stay readable .js files in the tree and cost nothing to load at run time.
# Each file foo_bar.js becomes `morva::scripts::kFooBar` in <embedded_scripts.hpp>.

set(MORVA_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_scripts.cmake)

function(morva_embed_scripts target)
  file(GLOB_RECURSE js_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/native/src/*.js)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_scripts.hpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DFILES=${js_files}" -P ${MORVA_EMBED_SCRIPT}
    DEPENDS ${js_files} ${MORVA_EMBED_SCRIPT}
    COMMENT "Embedding page scripts"
    VERBATIM)
  add_custom_target(${target}_scripts DEPENDS ${out})
  add_dependencies(${target} ${target}_scripts)
endfunction()
