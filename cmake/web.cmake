# The browser build (emcmake): the same engine, game and app sources, with the web backends of
# platform/web/ in place of the desktop ones. Three programs come out of it:
#   hopper.js/.wasm/.data  the game for the browser, copied with the page into ${CMAKE_BINARY_DIR}/site
#   hopper_node.js         the headless runner for node (real files through NODERAWFS)
#   hopper_tests_node.js   the unit tests that need no window, for node
# Debian's header-only libraries are reached through a folder of links, never /usr/include itself
# (that would bring the host's C headers in over emscripten's own).

set(HOPPER_WEB_INCLUDE ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${HOPPER_WEB_INCLUDE})
foreach(lib glm nlohmann stb)
  if(NOT EXISTS /usr/include/${lib})
    message(FATAL_ERROR "/usr/include/${lib} missing: run scripts/deps")
  endif()
  file(CREATE_LINK /usr/include/${lib} ${HOPPER_WEB_INCLUDE}/${lib} SYMBOLIC)
endforeach()

find_program(HOPPER_NPX npx REQUIRED)
set(HOPPER_WEB_DIR ${CMAKE_SOURCE_DIR}/web)
if(NOT EXISTS ${HOPPER_WEB_DIR}/node_modules/node-forge)
  message(FATAL_ERROR "web/node_modules missing: run scripts/deps (npm ci in web/)")
endif()

# The game reports bad data through exceptions it catches (json parsing): keep them on. The
# browser's own exceptions (-fwasm-exceptions) cost far less than emscripten's JavaScript ones,
# which route every call that may throw through JavaScript.
set(HOPPER_WEB_EXCEPTIONS "-fwasm-exceptions" CACHE STRING "how the web build throws: -fwasm-exceptions or -fexceptions")
add_compile_options(${HOPPER_WEB_EXCEPTIONS} -Wno-deprecated-experimental-coroutine -Wno-unused-command-line-argument)
add_link_options(${HOPPER_WEB_EXCEPTIONS})

hopper_sources(ENGINE_SOURCES engine)
add_library(hopper_engine STATIC ${ENGINE_SOURCES})
target_include_directories(hopper_engine PUBLIC ${CMAKE_SOURCE_DIR})
target_include_directories(hopper_engine SYSTEM PUBLIC ${HOPPER_WEB_INCLUDE})
target_compile_definitions(hopper_engine PUBLIC HOPPER_ASSET_DIR="${CMAKE_SOURCE_DIR}/assets")

# Desktop backends that have a web counterpart stay out; the portable ones (GL renderer, files,
# clock, OpenAL) are shared.
hopper_sources(PLATFORM_SOURCES platform)
list(FILTER PLATFORM_SOURCES EXCLUDE REGEX ".*/platform/(glfw_window|openssl_crypto)\\.cpp$")
add_library(hopper_platform STATIC ${PLATFORM_SOURCES})
target_link_libraries(hopper_platform PUBLIC hopper_engine)
# The page packs the font into its data at /assets; node programs read the system's copy.
target_compile_definitions(hopper_platform PRIVATE HOPPER_FONT_FILE="/assets/fonts/Comfortaa-Bold.ttf"
                           HOPPER_SYSTEM_FONT_FILE="/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf")

# The cipher library bundled for the page and for node: only the parts the backend calls.
set(HOPPER_CRYPTO_JS ${CMAKE_BINARY_DIR}/forge_crypto.js)
add_custom_command(
  OUTPUT ${HOPPER_CRYPTO_JS}
  COMMAND ${HOPPER_NPX} --no-install esbuild ${HOPPER_WEB_DIR}/crypto/forge_entry.js --bundle --minify
          --format=iife --platform=neutral --main-fields=main --log-level=warning --outfile=${HOPPER_CRYPTO_JS}
  DEPENDS ${HOPPER_WEB_DIR}/crypto/forge_entry.js
  WORKING_DIRECTORY ${HOPPER_WEB_DIR}
  COMMENT "Bundling the cipher library")
add_custom_target(hopper_crypto_js DEPENDS ${HOPPER_CRYPTO_JS})

# The game, the run simulation and the app, as on the desktop (cmake/game.cmake).
hopper_game_libraries()

set(HOPPER_WEB_COMMON_LINK -sALLOW_MEMORY_GROWTH=1 -sMAX_WEBGL_VERSION=2 -sTOTAL_STACK=5242880 "SHELL:--pre-js ${HOPPER_CRYPTO_JS}")

# The headless runner for node: the same command line as the desktop binary, real files.
add_executable(hopper_node app/main.cpp)
target_link_libraries(hopper_node PRIVATE hopper_app)
add_dependencies(hopper_node hopper_crypto_js)
target_link_options(hopper_node PRIVATE ${HOPPER_WEB_COMMON_LINK} -sENVIRONMENT=node -sNODERAWFS=1
                    -sEXIT_RUNTIME=1)

# The game for the browser. Assets and the font are packed into hopper.data at /assets.
set(HOPPER_SYSTEM_FONT /usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf)
set(HOPPER_SITE ${CMAKE_BINARY_DIR}/site)
add_executable(hopper app/web/main.cpp)
target_link_libraries(hopper PRIVATE hopper_app)
add_dependencies(hopper hopper_crypto_js)
target_compile_definitions(hopper PRIVATE HOPPER_WEB_ASSET_DIR="/assets")
target_link_options(hopper PRIVATE ${HOPPER_WEB_COMMON_LINK} -sENVIRONMENT=web -sUSE_WEBGL2=1
                    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -lopenal -sEXIT_RUNTIME=0
                    -sEXPORTED_RUNTIME_METHODS=[ccall] -sINCOMING_MODULE_JS_API=[canvas,print,printErr,setStatus,monitorRunDependencies,onAbort,locateFile,preRun,postRun,arguments,onRuntimeInitialized]
                    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
                    "SHELL:--preload-file ${HOPPER_SYSTEM_FONT}@/assets/fonts/Comfortaa-Bold.ttf"
                    "SHELL:--exclude-file *.md")
set_target_properties(hopper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${HOPPER_SITE})
set_property(TARGET hopper APPEND PROPERTY LINK_DEPENDS ${HOPPER_CRYPTO_JS})

# The page, its manifest, icons and offline worker beside the game. They are laid out after each
# link, so a change to one of them (or to the tool that finishes the site) links the game again.
file(GLOB HOPPER_PAGE_FILES CONFIGURE_DEPENDS ${HOPPER_WEB_DIR}/site/*)
set_property(TARGET hopper APPEND PROPERTY LINK_DEPENDS ${HOPPER_PAGE_FILES} ${HOPPER_WEB_DIR}/tools/finish_site.mjs)
add_custom_command(
  TARGET hopper POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${HOPPER_PAGE_FILES} ${HOPPER_SITE}
  COMMAND node ${HOPPER_WEB_DIR}/tools/finish_site.mjs ${HOPPER_SITE}
  COMMENT "Laying out the web site")

if(HOPPER_BUILD_TESTS)
  # GoogleTest from Debian's sources, compiled for wasm.
  set(GTEST_SRC /usr/src/googletest)
  add_library(hopper_gtest STATIC ${GTEST_SRC}/googletest/src/gtest-all.cc ${GTEST_SRC}/googlemock/src/gmock-all.cc)
  target_include_directories(hopper_gtest SYSTEM PUBLIC ${GTEST_SRC}/googletest/include ${GTEST_SRC}/googlemock/include)
  target_include_directories(hopper_gtest PRIVATE ${GTEST_SRC}/googletest ${GTEST_SRC}/googlemock)
  # Tests that open a window, drive the desktop binary or the desktop cipher library stay native.
  hopper_unit_tests(hopper_tests_node EXCLUDE
    ".*/tests/(main|gl_renderer_test|gl_shadow_test|glfw_window_test|app/screenshot_test|app/contrast_test|app/colour_vision_test|platform/openal_audio_test|platform/resident_scene_test)\\.cpp$"
    ".*_binary_test\\.cpp$"
    ".*/tests/(services/services_run_test|profile/menu_run_test)\\.cpp$")
  target_link_libraries(hopper_tests_node PRIVATE hopper_gtest)
  add_dependencies(hopper_tests_node hopper_crypto_js)
  target_compile_definitions(hopper_tests_node PRIVATE HOPPER_BINARY="")
  target_link_options(hopper_tests_node PRIVATE ${HOPPER_WEB_COMMON_LINK} -sENVIRONMENT=node -sNODERAWFS=1
                      -sEXIT_RUNTIME=1)
endif()
