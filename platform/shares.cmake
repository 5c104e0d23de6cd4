# Network shares on Samba usershares: runs Samba's `net`, so it needs no library to link, but
# stays out of kalivo_platform so that only the share tools carry it.
add_library(kalivo_platform_shares STATIC ${CMAKE_CURRENT_LIST_DIR}/posix/shares_samba.cpp)
target_link_libraries(kalivo_platform_shares PUBLIC kalivo_platform)

kalivo_test(platform_shares_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/shares_test.cpp
  LIBS kalivo_platform_shares)
