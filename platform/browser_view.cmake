# The hosted browser: a headless implementation on libxml2's HTML parser (tests, console) and
# the Qt WebEngine one for the real window, each a library of its own so that only its users
# link libxml2 or WebEngine.
pkg_check_modules(KALIVO_XML2 REQUIRED IMPORTED_TARGET libxml-2.0)

add_library(kalivo_browser_view_html STATIC libxml/html_browser_view.cpp)
target_link_libraries(kalivo_browser_view_html PUBLIC kalivo_platform PkgConfig::KALIVO_XML2)
kalivo_test(browser_view_html_test SOURCES libxml/html_browser_view_test.cpp
  LIBS kalivo_browser_view_html)

find_package(Qt6 QUIET COMPONENTS WebEngineWidgets WebChannel)
if(TARGET Qt6::WebEngineWidgets AND TARGET Qt6::WebChannel
    AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/qt/webengine_browser_view.cpp)
  add_library(kalivo_browser_view_webengine STATIC qt/webengine_browser_view.cpp)
  set_target_properties(kalivo_browser_view_webengine PROPERTIES AUTOMOC ON)
  target_link_libraries(kalivo_browser_view_webengine
    PUBLIC kalivo_platform Qt6::WebEngineWidgets Qt6::WebChannel)
  if(KALIVO_SANITIZE OR KALIVO_FUZZ)
    # The application-wide event filter sees WebEngine's own widgets, whose classes have no
    # visible type information; the sanitizer's dynamic-type check cannot tell them from a wrong
    # type and would stop on every key press reaching the page.
    target_compile_options(kalivo_browser_view_webengine PRIVATE -fno-sanitize=vptr)
  endif()
endif()
