# The Debian package of both programs (scripts/make-package.sh builds it):
# texrigger_<version>_amd64.deb with the programs, their desktop entries,
# icons and file types. Installing files into /usr/share/applications and
# /usr/share/mime/packages is enough to register them: Debian's desktop and
# MIME databases are rebuilt by dpkg triggers.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME texrigger)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "GTA3 texture editor (texrigger) and texture mod patcher (modsplicer)")
set(CPACK_PACKAGE_DESCRIPTION
    "texrigger browses the texture dictionaries of GTA3 archives, previews and exports textures, imports pictures into them and packs chosen textures into a texture mod. modsplicer applies such a mod to the game files, checking every texture's name and size before it writes.")
set(CPACK_PACKAGE_CONTACT "Texrigger developers <texrigger@users.noreply.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# libqt6svg6 carries the icon engine that draws the windows' built-in SVG icon;
# libsquish0 the DXT block coder.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6svg6 (>= 6.4), libsquish0, qt6-qpa-plugins, qt6-image-formats-plugins, libc6, libstdc++6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, shared-mime-info, desktop-file-utils")
include(CPack)
