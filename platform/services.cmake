# Services (systemd over sd-bus) and the machine and session questions (sd-login): both need
# libsystemd, so they share one small library.
pkg_check_modules(LIBSYSTEMD REQUIRED IMPORTED_TARGET libsystemd)

add_library(kalivo_platform_systemd STATIC posix/services_sdbus.cpp posix/host_info_posix.cpp)
target_link_libraries(kalivo_platform_systemd PUBLIC kalivo_platform PkgConfig::LIBSYSTEMD)

kalivo_test(platform_services_test SOURCES services_test.cpp LIBS kalivo_platform_systemd)
