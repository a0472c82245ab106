# The Debian package: `scripts/package` builds it (cpack -G DEB in a Release build).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brenlow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Brenlow developers")
set(BRENLOW_PACKAGE_MAINTAINER "Brenlow maintainers <maintainers@brenlow.example>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${BRENLOW_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRENLOW_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "AIS DX receiver and spotter for radio amateurs")
set(CPACK_PACKAGE_DESCRIPTION
  "Brenlow receives marine AIS sentences from an AIS decoder program as UDP
datagrams, decodes them, measures each ship's distance from the station's
Maidenhead locator, confirms long-distance (DX) receptions and reports them
as spots to a spot service.
.
Sentences also come from a decoder's TCP server or a serial receiver, and
can be forwarded by UDP. Every reception, spot and the station's range go
into an SQLite station log.
.
It runs as a Qt window, or without a display as brenlow --headless, also as
the systemd service brenlow.service (installed, not enabled), and serves a
read-only web page with the station's status, DX receptions, records and DX
map (http://127.0.0.1:8158/ by default). Included are brenlow-log, which
reads the station log (records, CSV export, daily statistics, the DX map as
a PNG), brenlow-decode, an AIS decoder that prints JSON lines, and
brenlow-replay, which runs the DX evaluation over a recorded log.")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends: what dpkg-shlibdeps finds for the libraries actually linked, and adduser for the
# system user that postinst makes.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
# The DX map's shorelines; without them it still draws, and says so.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gmt-gshhg-low")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/postinst
  ${PROJECT_SOURCE_DIR}/packaging/prerm
  ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
