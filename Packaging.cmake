# The Debian package: `cpack -G DEB` in the build folder makes notebook_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME notebook)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Notebook developers <notebook@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "address book with a Russian interface (Записная книжка)")
set(CPACK_PACKAGE_DESCRIPTION
    "A small single-user address book: full name, phone and age of each entry, \
a listing, a search by age, first letter or phone, and a chart of the age groups. \
The book is the file NoteBook.dat in the working folder; the menu launcher keeps it \
in the home folder. The commands notebook-export and notebook-import move the book \
to and from vCard and CSV, the formats of phones, mail programs and spreadsheets.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# dpkg-shlibdeps adds the libraries the program links (Qt 6 widgets and the C++ run-time);
# the windows are designed for Arial, which the Liberation fonts stand in for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2 | fonts-liberation")
include(CPack)
