# Named kernel objects on POSIX shared memory with robust process-shared pthread objects.
find_package(Threads REQUIRED)
add_library(kalivo_kernel_objects STATIC posix/kernel_objects_posix.cpp)
target_include_directories(kalivo_kernel_objects PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kalivo_kernel_objects PUBLIC Threads::Threads rt)

kalivo_test(kernel_objects_test SOURCES kernel_objects_test.cpp LIBS kalivo_kernel_objects)
