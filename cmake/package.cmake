# The Debian package: cpack -G DEB in the build folder makes
# tolu_<version>_<arch>.deb, its library dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolu)
set(CPACK_PACKAGE_VENDOR "The TOLU developers")
set(CPACK_PACKAGE_CONTACT "The TOLU developers <tolu@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bilingual Malayalam and English text editor")
set(CPACK_PACKAGE_DESCRIPTION "TOLU is a full-screen editor for Malayalam and English text. It draws every
character itself from a small bitmap font of its own, on a page of 35 lines,
keeps the document as key codes with script markers, saves .tlu files, and
prints the visible page as bit-image graphics for a 9-pin dot-matrix printer.

Besides the editor in a window (tolu) the package holds the same editor
driven by a key script (tolu-script), a converter between .tlu documents and
Unicode text (tolu-text), a virtual 9-pin printer that turns print files into
PDF and PNG pages (tolu-escp) and the font compiler (tolu-font).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Only what the programs need, not the build's other parts.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
