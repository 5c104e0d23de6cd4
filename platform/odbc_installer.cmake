# The ODBC installer on unixODBC's odbcinst, and the setup library that the drivers we register
# name as their "Setup". Users place the setup library beside themselves (see
# OdbcInstaller::SetupLibrary) by setting its LIBRARY_OUTPUT_DIRECTORY.
pkg_check_modules(ODBCINST REQUIRED IMPORTED_TARGET odbcinst)

add_library(kalivo_platform_odbcinst STATIC posix/odbc_installer_unixodbc.cpp)
target_link_libraries(kalivo_platform_odbcinst PUBLIC kalivo_platform PRIVATE PkgConfig::ODBCINST ${CMAKE_DL_LIBS})

add_library(kalivo_odbcsetup SHARED posix/odbc_setup_library.cpp)
set_target_properties(kalivo_odbcsetup PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(kalivo_odbcsetup PRIVATE PkgConfig::ODBCINST)
