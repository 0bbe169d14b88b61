# The browser build's dependencies (emcmake cmake ...): the same targets the native build finds
# with find_package and pkg-config, made from what scripts/install-web-deps.sh built for the web
# (SDL2 and Bullet, in BROADSIDE_WEB_DEPS) and from the machine's header-only libraries.
set(BROADSIDE_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps/prefix"
    CACHE PATH "SDL2 and Bullet built for the web (scripts/install-web-deps.sh)")
if(NOT EXISTS "${BROADSIDE_WEB_DEPS}/lib/libSDL2.a" OR
   NOT EXISTS "${BROADSIDE_WEB_DEPS}/lib/libBulletDynamics.a")
  message(FATAL_ERROR "SDL2 and Bullet for the web are not in ${BROADSIDE_WEB_DEPS}: "
                      "run scripts/install-web-deps.sh (make web does)")
endif()

# glm, nlohmann/json, CLI11 and stb are headers only, so the Debian packages' copies serve. They
# are linked into a folder of their own: the rest of /usr/include is the host's C library and
# must stay out of sight of the web compiler.
set(host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${host_headers}")
foreach(dir glm nlohmann CLI stb)
  if(NOT EXISTS "/usr/include/${dir}")
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/install-deps.sh")
  endif()
  if(NOT EXISTS "${host_headers}/${dir}")
    file(CREATE_LINK "/usr/include/${dir}" "${host_headers}/${dir}" SYMBOLIC)
  endif()
endforeach()
foreach(target glm::glm nlohmann_json::nlohmann_json CLI11::CLI11)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${host_headers}")
endforeach()
set(STB_INCLUDE_DIR "${host_headers}")

add_library(PkgConfig::BULLET INTERFACE IMPORTED)
set_target_properties(PkgConfig::BULLET PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${BROADSIDE_WEB_DEPS}/include/bullet"
  INTERFACE_LINK_LIBRARIES
    "${BROADSIDE_WEB_DEPS}/lib/libBulletDynamics.a;${BROADSIDE_WEB_DEPS}/lib/libBulletCollision.a;${BROADSIDE_WEB_DEPS}/lib/libLinearMath.a")
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
set_target_properties(PkgConfig::SDL2 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${BROADSIDE_WEB_DEPS}/include/SDL2"
  INTERFACE_LINK_LIBRARIES "${BROADSIDE_WEB_DEPS}/lib/libSDL2.a")

# The loaders catch JSON errors: exceptions stay on, in every object and at the link.
add_compile_options(-fexceptions)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1)
