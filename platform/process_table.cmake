# The running processes and their executable names (/proc).
add_library(kalivo_process_table STATIC posix/process_table_posix.cpp)
target_link_libraries(kalivo_process_table PUBLIC kalivo_platform)
kalivo_test(process_table_test SOURCES process_table_test.cpp LIBS kalivo_process_table)
