# Helpers that turn a source folder into one static library.
# Sources are collected from the folder itself (not its sub-folders), so a new
# unit needs no edit here; CONFIGURE_DEPENDS re-runs the glob on every build.

# zelk_add_library(<target> DEPS <targets...>)
# Plain C++ library of the folder that calls it; must not use Qt.
function(zelk_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${target} STATIC ${_srcs} ${_hdrs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
  target_compile_definitions(${target} PUBLIC
    ZELK_IS_PROTOTYPER=$<BOOL:${ZELK_IS_PROTOTYPER}>
    ZELK_IS_DEVELOPER_MODE=$<BOOL:${ZELK_IS_DEVELOPER_MODE}>
    ZELK_WEB_SITE_URL="${ZELK_WEB_SITE_URL}"
    ZELK_UPDATE_SERVICE_URL="${ZELK_UPDATE_SERVICE_URL}")
endfunction()

# zelk_add_gui_library(<target> DEPS <targets...>)
# Qt Widgets library of a gui/ sub-folder.
function(zelk_add_gui_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${target} STATIC ${_srcs} ${_hdrs})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Qt6::Widgets Qt6::Gui Qt6::Core)
endfunction()

# zelk_add_test(<target> <source folder> [QT_APP] DEPS <targets...>)
# One GoogleTest executable from the .cpp files of a tests/ folder. QT_APP
# runs the tests inside the application object (needs zelk_app).
function(zelk_add_test target folder)
  cmake_parse_arguments(ARG "QT_APP" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  if(ARG_QT_APP)
    add_executable(${target} ${_srcs} ${PROJECT_SOURCE_DIR}/tests/support/QtTestMain.cpp)
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} zelk_app GTest::gtest GTest::gmock)
  else()
    add_executable(${target} ${_srcs})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE
    ZELK_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    ZELK_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
  # Suites named *StopLatency time how soon a run ends after Stop: they run
  # alone, so that what they time is the run and not the other tests
  # sharing the machine's cores.
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-*StopLatency*"
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "*StopLatency*"
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" RUN_SERIAL TRUE)
endfunction()
