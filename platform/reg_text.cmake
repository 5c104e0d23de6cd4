# The registry's text format against a hand-written export of the Windows registry editor.
kalivo_test(reg_text_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/reg_text_test.cpp
  LIBS kalivo_platform)
target_compile_definitions(reg_text_test PRIVATE
  EDITOR_EXPORT_FIXTURE="${CMAKE_CURRENT_SOURCE_DIR}/testdata/editor_export.reg"
  REGISTRY_EDITOR_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata/registry-editor")
