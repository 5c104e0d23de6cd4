# The launcher's questions about the machine (locale language, version record, 64-bit test).
add_library(kalivo_system_probe STATIC posix/system_probe_posix.cpp)
target_link_libraries(kalivo_system_probe PUBLIC kalivo_platform)
