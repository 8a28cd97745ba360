# Install layout and packages.
#
# The application folder, which the updater replaces as a whole and the update .zip holds at its
# root: the lumora executable, the application library beside it, the updater scripts and the
# updater window's logo (assets/branding/logo-light.png), plus Qt's plug-ins on Windows, where Qt
# is not a system package. The client .deb puts that folder at /opt/lumora; the lumora-server .deb
# installs the server with a systemd unit that runs it as its own user with its data in /var/lib.
#
#   cmake --install build --component client --prefix DIR   the application folder
#   cpack --config build/CPackConfig.cmake -G ZIP -D CPACK_COMPONENTS_ALL=client
#   cpack --config build/CPackConfig.cmake -G DEB           lumora and lumora-server .debs
# scripts/package does the first two and writes the update manifest.

if(WIN32)
    set(LUMORA_PACKAGE_PLATFORM windows)
elseif(APPLE)
    set(LUMORA_PACKAGE_PLATFORM macos)
else()
    set(LUMORA_PACKAGE_PLATFORM linux)
endif()

if(UNIX AND NOT APPLE)
    # The library lies beside the executable in the application folder.
    set_target_properties(lumora PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
install(TARGETS lumora RUNTIME DESTINATION . COMPONENT client)
if(LUMORA_PREBUILT_APP)
    install(IMPORTED_RUNTIME_ARTIFACTS lumora_app RUNTIME DESTINATION . COMPONENT client
            LIBRARY DESTINATION . COMPONENT client)
else()
    install(TARGETS lumora_app
            RUNTIME DESTINATION . COMPONENT client
            LIBRARY DESTINATION . COMPONENT client
            ARCHIVE DESTINATION sdk COMPONENT sdk EXCLUDE_FROM_ALL)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/assets/branding/logo-light.png DESTINATION assets/branding COMPONENT client)
install(FILES ${PROJECT_SOURCE_DIR}/assets/updater/apply_update.ps1 DESTINATION assets/updater COMPONENT client)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/assets/updater/apply_update.sh DESTINATION assets/updater COMPONENT client)
if(WIN32)
    # Qt's DLLs and the plug-ins the program loads (platform, style, image formats, TLS), the other
    # libraries' DLLs and the compiler's runtime, beside the executable like everything else.
    include(${PROJECT_SOURCE_DIR}/cmake/windows_runtime.cmake)
endif()

set(components client)
if(TARGET lumora-server AND UNIX AND NOT APPLE)
    # Absolute places, so only in the server's own package (never in a plain `cmake --install`).
    install(TARGETS lumora-server RUNTIME DESTINATION /usr/bin COMPONENT server EXCLUDE_FROM_ALL)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/lumora-server.service
            DESTINATION /lib/systemd/system COMPONENT server EXCLUDE_FROM_ALL)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/lumora-server.default
            DESTINATION /etc/default RENAME lumora-server COMPONENT server EXCLUDE_FROM_ALL)
    list(APPEND components server)
endif()

set(CPACK_PACKAGE_NAME lumora)
set(CPACK_PACKAGE_VENDOR "Lumora")
set(CPACK_PACKAGE_CONTACT "Lumora <destek@lumora.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lumora terzi yönetim uygulaması")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL ${components})
set(CPACK_STRIP_FILES ON)

# The update package: the application folder's contents at the root of the archive.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_CLIENT_FILE_NAME
    "lumora-${PROJECT_VERSION}-${LUMORA_BUILD_NUMBER}-${LUMORA_PACKAGE_PLATFORM}")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${LUMORA_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME lumora)
set(CPACK_DEBIAN_CLIENT_DESCRIPTION "Lumora terzi yönetim uygulaması (masaüstü istemci)")
set(CPACK_DEBIAN_CLIENT_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /opt/lumora)
# Beyond the libraries it links: unzip for the updater, Qt's Turkish texts.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "unzip, qt6-translations-l10n")
set(CPACK_DEBIAN_CLIENT_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/client/postinst ${PROJECT_SOURCE_DIR}/packaging/client/prerm)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME lumora-server)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "Lumora API sunucusu (SQLite)")
set(CPACK_DEBIAN_SERVER_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/server/postinst ${PROJECT_SOURCE_DIR}/packaging/server/prerm
    ${PROJECT_SOURCE_DIR}/packaging/server/postrm ${PROJECT_SOURCE_DIR}/packaging/server/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Per generator: the .deb holds the application folder at /opt/lumora.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake)
include(CPack)
