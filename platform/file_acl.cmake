# Access lists of files and folders on POSIX ACLs: libacl, linked only by the users of FileAcl.
pkg_check_modules(LIBACL REQUIRED IMPORTED_TARGET GLOBAL libacl)
add_library(kalivo_platform_acl STATIC
  ${CMAKE_CURRENT_LIST_DIR}/file_acl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix/file_acl_libacl.cpp)
target_link_libraries(kalivo_platform_acl PUBLIC kalivo_platform PRIVATE PkgConfig::LIBACL)

kalivo_test(platform_acl_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_acl_test.cpp
  LIBS kalivo_platform_acl PkgConfig::LIBACL)
