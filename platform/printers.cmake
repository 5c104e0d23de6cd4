# The print spooler facility on CUPS: a library of its own so that only its users link libcups.
# Debian 12 ships no cups.pc, so header and library are looked up by name (what
# `cups-config --libs` answers: -lcups).
find_path(CUPS_INCLUDE_DIR cups/cups.h)
find_library(CUPS_LIBRARY cups)
if(CUPS_INCLUDE_DIR AND CUPS_LIBRARY)
  add_library(kalivo_platform_cups STATIC ${CMAKE_CURRENT_LIST_DIR}/posix/printers_cups.cpp)
  target_include_directories(kalivo_platform_cups PRIVATE ${CUPS_INCLUDE_DIR})
  target_link_libraries(kalivo_platform_cups PUBLIC kalivo_platform PRIVATE ${CUPS_LIBRARY})
  # cupsGetDests2 is deprecated in CUPS 2.x but still the call that lists the server's queues
  # in their order without browsing the network.
  target_compile_options(kalivo_platform_cups PRIVATE -Wno-deprecated-declarations)
endif()
