# Restarting the machine through logind on the system bus (sd-bus).
pkg_check_modules(LIBSYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
add_library(kalivo_system_power STATIC posix/system_power_logind.cpp)
target_link_libraries(kalivo_system_power PUBLIC kalivo_platform PRIVATE PkgConfig::LIBSYSTEMD)
kalivo_test(system_power_test SOURCES system_power_test.cpp LIBS kalivo_system_power)
