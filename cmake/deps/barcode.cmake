# The receipt's barcode: libzint encodes Code 128 (Debian: libzint-dev).
find_path(ZINT_INCLUDE_DIR zint.h REQUIRED)
find_library(ZINT_LIBRARY NAMES zint REQUIRED)
target_include_directories(lumora_app PRIVATE ${ZINT_INCLUDE_DIR})
target_link_libraries(lumora_app PRIVATE ${ZINT_LIBRARY})
