# The browser build's programs, after the libraries:
# - broadside.js: the game's command line on Node (headless and autoplay runs, on the machine's
#   files), for checking that the web build plays the same game as the native one;
# - broadside_web.js/.wasm/.data: the game in a page (web/index.html), its data file holding only
#   the glyphs of the font the game bakes.
# Both link SDL2, whose JavaScript needs WebGL 2's functions and the helpers library_web.js pulls in.
set(web_library ${CMAKE_SOURCE_DIR}/web/library_web.js)
set(web_common_links -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 --js-library ${web_library})

set_target_properties(broadside PROPERTIES SUFFIX ".js" LINK_DEPENDS ${web_library})
target_link_options(broadside PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
                    ${web_common_links})

find_program(PYFTSUBSET pyftsubset REQUIRED)
set(font_source /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
set(font_subset ${CMAKE_BINARY_DIR}/font/DejaVuSans-Bold.ttf)
# Printable ASCII and Latin-1: what Font::load bakes (render/font.h); no hinting, which stb_truetype
# does not read.
add_custom_command(OUTPUT ${font_subset}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/font
  COMMAND ${PYFTSUBSET} ${font_source} --unicodes=U+0020-007E,U+00A0-00FF --no-hinting
          --output-file=${font_subset}
  DEPENDS ${font_source} VERBATIM)
add_custom_target(web_font DEPENDS ${font_subset})

add_executable(broadside_web src/app/web_runner.cpp)
target_link_libraries(broadside_web PRIVATE broadside_app broadside_warnings)
add_dependencies(broadside_web web_font)
set(web_pre_js ${CMAKE_SOURCE_DIR}/web/pre.js)
target_link_options(broadside_web PRIVATE
  -sENVIRONMENT=web
  -sEXPORTED_FUNCTIONS=_main,_broadside_state,_broadside_set_paused,_broadside_set_muted,_broadside_flags,_broadside_storage_result,_broadside_storage_unreadable,_broadside_notice,_broadside_set_reduce_motion,_broadside_set_safe_area,_broadside_set_touch_only,_broadside_layout,_free
  -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString,FS
  --pre-js ${web_pre_js}
  # The font lands where the native build reads it (render/font.h), so no path differs.
  "SHELL:--preload-file ${font_subset}@${font_source}"
  ${web_common_links})
set_target_properties(broadside_web PROPERTIES SUFFIX ".js" LINK_DEPENDS "${web_pre_js};${web_library};${font_subset}")
