# The spreadsheet add-in collection on LibreOffice's unopkg; libxml2 reads the add-ins'
# description.xml.
find_package(LibXml2 REQUIRED)

add_library(kalivo_platform_spreadsheet STATIC posix/spreadsheet_libreoffice.cpp)
target_link_libraries(kalivo_platform_spreadsheet PUBLIC kalivo_platform PRIVATE LibXml2::LibXml2)
