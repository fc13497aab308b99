# What the desktop build (CMakeLists.txt) and the browser build (cmake/web.cmake) share: how a
# folder's sources are gathered, the game's libraries over each build's engine and platform, and
# the unit-test program.

# Sources are gathered per folder so that a new file needs no edit here.
macro(hopper_sources var)
  set(${var})
  foreach(dir ${ARGN})
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND ${var} ${_found})
  endforeach()
  if(NOT EMSCRIPTEN)
    # platform/web, app/web and tests/web belong to the browser build.
    list(FILTER ${var} EXCLUDE REGEX ".*/(platform|app|tests)/web/.*")
  endif()
  if(NOT ${var})
    # A folder with no sources yet still yields a valid library.
    file(WRITE ${CMAKE_BINARY_DIR}/empty_${var}.cpp "")
    set(${var} ${CMAKE_BINARY_DIR}/empty_${var}.cpp)
  endif()
endmacro()

# The game, the run simulation and the app, over hopper_engine and hopper_platform (each build
# defines its own two).
function(hopper_game_libraries)
  # The game: one folder a subsystem, plus the authored content.
  hopper_sources(GAME_SOURCES flow world player hazards camera profile screens services content replay)
  # The run simulation sets the whole game up over the platform: a library of its own, below the app.
  list(FILTER GAME_SOURCES EXCLUDE REGEX ".*/replay/simulation/.*")
  # The shipped motion tuning is compiled in from its data file, the one place its numbers live.
  set(motion_json ${CMAKE_SOURCE_DIR}/assets/data/motion.json)
  set(motion_cpp ${CMAKE_BINARY_DIR}/generated/shipped_motion.cpp)
  add_custom_command(
    OUTPUT ${motion_cpp}
    COMMAND ${CMAKE_COMMAND} -DIN=${motion_json} -DOUT=${motion_cpp} -DNAME=kShippedMotionJson
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${motion_json} ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
    COMMENT "Compiling in data/motion.json")
  add_library(hopper_game STATIC ${GAME_SOURCES} ${motion_cpp})
  target_link_libraries(hopper_game PUBLIC hopper_engine)

  # The run simulation: the game's set-up, the frame loop every mode steps, recorded runs played again.
  hopper_sources(SIM_SOURCES replay/simulation)
  add_library(hopper_sim STATIC ${SIM_SOURCES})
  target_link_libraries(hopper_sim PUBLIC hopper_game hopper_platform)

  # The command line and the headless runner live in a library so tests can drive them; each
  # build has its own main.
  hopper_sources(APP_SOURCES app)
  list(FILTER APP_SOURCES EXCLUDE REGEX ".*/app/(main\\.cpp|web/.*)$")
  add_library(hopper_app STATIC ${APP_SOURCES})
  target_link_libraries(hopper_app PUBLIC hopper_sim)
endfunction()

# The unit-test program `target`: every test under tests/ but the score server's own suite and
# the files the EXCLUDE regular expressions match, over the app, knowing where the fixtures are.
# The caller adds its GoogleTest and what else its build needs.
function(hopper_unit_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCLUDE")
  hopper_sources(sources tests)
  foreach(re ".*/tests/server/.*" ${arg_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${re}")
  endforeach()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE hopper_app)
  target_compile_definitions(${target} PRIVATE HOPPER_FIXTURE_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
endfunction()
