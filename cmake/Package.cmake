# The Debian package: cpack -G DEB in the build folder makes
# vorlan_VERSION_ARCH.deb from the install rules, with Debian's own tools
# computing the libraries it depends on (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME vorlan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vorlan developers")
set(CPACK_PACKAGE_CONTACT "${VORLAN_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed programs are stripped (debug data stays in the build folder).
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VORLAN_MAINTAINER}")
# Where Debian files its serial terminals.
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without a CJK font every text of the window shows as boxes, and without
# Qt's translations its file dialogs speak English: both are needed, also by
# those who install without recommended packages. CPack adds the libraries
# that dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei, qt6-translations-l10n")
# First line: the synopsis; the rest is the long description (CPack indents
# it and marks the empty line).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "serial-port terminal in one window
Vorlan talks to a device on a serial port: it opens COM1 to COM5 with the
baud rate, parity, data and stop bits the device needs, shows every
received byte as text or hex with counters, sends typed text or hex pairs
once or periodically, or a whole file, and saves what was received.

Its window speaks Simplified Chinese.")

include(CPack)
